#include "client/dispatch/platform/spinlock.h"

#include "system/threading/thread.h"

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Quelmarsh::Dispatcher::Platform
{

namespace
{

constexpr int kFirstSpins = 512;
constexpr int kSpinsAfterYield = 2048;

inline void pauseOnce()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

bool ThreadSpinLock::tryLock(uint32 self)
{
    uint32 expected = 0;
    return owner.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                         std::memory_order_relaxed);
}

void ThreadSpinLock::lock()
{
    const uint32 self = Threading::currentThreadId();
    int spins = 0;
    int budget = kFirstSpins;
    while (!tryLock(self))
    {
        if (owner.load(std::memory_order_relaxed) == 0) continue;
        if (spins++ < budget)
        {
            pauseOnce();
            continue;
        }
        // Linux cannot hand the processor to one chosen thread; giving it up lets the
        // owner run when it shares our processor.
        sched_yield();
        spins = 0;
        budget = kSpinsAfterYield;
    }
}

} // namespace Quelmarsh::Dispatcher::Platform
