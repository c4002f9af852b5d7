/*
 * Holds a pidfd for one process and polls it to learn whether that process has ended.
 */
#include "client/connection/platform/processwatch.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Quelmarsh::Obrinet::Platform
{

ProcessWatch::~ProcessWatch()
{
    if (descriptor >= 0) ::close(descriptor);
}

bool ProcessWatch::watch(int64 processId)
{
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    // Cleared with the descriptor, so an earlier process's end is not reported for the new one.
    goneAtStart = false;
    if (processId <= 0) return false;
    const long opened = ::syscall(SYS_pidfd_open, pid_t(processId), 0);
    if (opened < 0)
    {
        // ESRCH means no such process: without a descriptor, this flag lets hasEnded answer true.
        goneAtStart = errno == ESRCH;
        return false;
    }
    descriptor = int(opened);
    return true;
}

bool ProcessWatch::hasEnded() const
{
    if (descriptor < 0) return goneAtStart;
    // A pidfd turns readable when its process ends. The timeout of 0 makes this a look, not a
    // wait; a poll error counts as still running.
    pollfd entry{descriptor, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR)
    {
    }
    return ready > 0;
}

} // namespace Quelmarsh::Obrinet::Platform
