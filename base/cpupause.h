#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Quelmarsh
{

// One spin-wait hint to the processor: lets a sibling hyper-thread run and saves
// power while a spinning thread waits for another core.
inline void cpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace Quelmarsh
