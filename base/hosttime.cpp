/*
 * Folds the seconds and nanoseconds of the monotonic clock into one 64-bit count: 2 s and 5 ns
 * give 2000000005.
 */
#include "base/hosttime.h"

#include <time.h>

namespace Quelmarsh
{

uint64 getHostTimeNanos()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64>(now.tv_sec) * 1000000000u + static_cast<uint64>(now.tv_nsec);
}

uint64 hostTicksFromNanos(uint64 nanos)
{
    return nanos;
}

} // namespace Quelmarsh
