/*
 * System calls behind descriptor I/O: cache advice, the non-blocking flag, the volume lookup and
 * writes that raise no SIGPIPE. A write tries send first and falls back to a plain write with the
 * signal blocked when the descriptor is no socket. The volume lookup matches device numbers
 * against the mount table.
 */
#include "client/dispatch/platform/descriptorio.h"

#include "system/platform/mounts_linux.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Quelmarsh::Dispatcher::Detail::Platform
{
namespace
{

Core::String mountPointOfDevice(dev_t device)
{
    int error = 0;
    for (const auto& mount : FS::Platform::readMountTable(error))
    {
        // The first match wins, so a device mounted in several places gives the mount point listed
        // first.
        if (mount.major == major(device) && mount.minor == minor(device)) return mount.mountPoint;
    }
    return {};
}

// A write to a pipe whose reader has gone raises SIGPIPE on the writing thread.
// Blocked, it stays pending and is taken back here, unless it was pending before.
ssize_t writeWithSignalBlocked(int descriptor, const void* bytes, size_t count)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);

    const ssize_t written = write(descriptor, bytes, count);
    // sigtimedwait below may overwrite errno, and the caller must see the one the write left.
    const int error = errno;
    if (written < 0 && error == EPIPE && !sigismember(&pendingBefore, SIGPIPE))
    {
        const timespec noWait{0, 0};
        // The zero timeout makes this a poll: with nothing pending it ends on EAGAIN, and only an
        // interruption repeats it.
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = error;
    return written;
}

} // namespace

void avoidFileCache(int descriptor)
{
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
}

bool makeNonBlocking(int descriptor)
{
    return fcntl(descriptor, F_SETFL, O_NONBLOCK) == 0;
}

AsyncIO::Channel::Volume volumeOf(int descriptor)
{
    AsyncIO::Channel::Volume volume;
    struct stat status = {};
    if (fstatfs(descriptor, &volume.info) != 0 || fstat(descriptor, &status) != 0) return {};
    volume.mountPath = mountPointOfDevice(status.st_dev);
    return volume;
}

ssize_t writeWithoutSignal(int descriptor, const void* bytes, size_t count)
{
    const ssize_t sent = send(descriptor, bytes, count, MSG_NOSIGNAL);
    if (sent >= 0 || errno != ENOTSOCK) return sent;
    return writeWithSignalBlocked(descriptor, bytes, count);
}

} // namespace Quelmarsh::Dispatcher::Detail::Platform
