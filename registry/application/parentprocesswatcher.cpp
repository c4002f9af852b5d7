#include "registry/application/parentprocesswatcher.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Quelmarsh::MediaRemote
{

ParentProcessWatcher::ParentProcessWatcher(ICallback* owner) : ParentProcessWatcher(owner, getppid()) {}

ParentProcessWatcher::ParentProcessWatcher(ICallback* owner, pid_t parent)
    : FThread("Remote Process Watcher"), owner(owner)
{
    priorityLevel = 0;
    if (parent == 0) return;
    parentDescriptor = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
    // A parent that is gone already cannot be opened; any other refusal leaves
    // nothing to watch.
    if (parentDescriptor < 0) parentGoneAtStart = errno == ESRCH;
}

ParentProcessWatcher::~ParentProcessWatcher()
{
    join();
    if (parentDescriptor >= 0) close(parentDescriptor);
}

int32 ParentProcessWatcher::run()
{
    if (!owner) return -1;
    if (!owner->isRunning()) return 0;
    do
    {
        if (parentGoneWithin(kPeriodMs))
        {
            owner->stop();
            return 0;
        }
    } while (owner->isRunning());
    return 0;
}

bool ParentProcessWatcher::parentGoneWithin(int32 milliseconds) const
{
    if (parentGoneAtStart) return true;
    // A process descriptor reads as ready once its process has ended.
    pollfd watched{parentDescriptor, POLLIN, 0};
    int ready;
    do
        ready = poll(&watched, parentDescriptor >= 0 ? 1 : 0, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace Quelmarsh::MediaRemote
