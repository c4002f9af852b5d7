/*
 * Cuts the host clock's nanoseconds down to whole milliseconds and measures elapsed time from a
 * value taken during static initialization.
 */
#include "base/timerclock.h"

#include "base/hosttime.h"

namespace Quelmarsh
{

namespace
{
const uint64 processStartMs = getSystemTimeMs();
}

uint64 getSystemTimeMs()
{
    return getHostTimeNanos() / 1000000u;
}

uint32 getElapsedMs()
{
    return elapsedMsBetween(processStartMs, getSystemTimeMs());
}

} // namespace Quelmarsh
