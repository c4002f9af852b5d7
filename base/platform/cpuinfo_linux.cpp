/*
 * Counts the machine's processors through sysconf and the usable ones through the scheduler's
 * affinity mask.
 */
#include "base/platform/cpuinfo.h"

#include <sched.h>
#include <unistd.h>

namespace Quelmarsh::Platform
{

uint32 configuredProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? uint32(count) : 0;
}

uint32 availableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 asks about the calling thread.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return uint32(CPU_COUNT(&set));
}

} // namespace Quelmarsh::Platform
