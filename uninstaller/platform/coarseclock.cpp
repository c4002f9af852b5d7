/*
 * Reads the coarse real-time clock and returns it as a system clock time point.
 */
#include "uninstaller/platform/coarseclock.h"

#include <ctime>

namespace Quelmarsh::Wendrake::Platform
{

std::chrono::system_clock::time_point coarseRealTimeNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // The cast is needed where the system clock's tick is coarser than a nanosecond.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

} // namespace Quelmarsh::Wendrake::Platform
