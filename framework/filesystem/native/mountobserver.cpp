/*
 * Runs a thread that compares successive readings of the mounted volumes and posts a notice for
 * each mount point that appeared or went. The first reading is taken before the thread exists;
 * afterwards only the thread touches it. recheck and the destructor leave their wish under the
 * mutex and then wake the thread through an event descriptor.
 */
#include "framework/filesystem/native/mountobserver.h"

#include "base/platform/runloop.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/paths/fnpath.h"
#include "system/platform/mounts_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Quelmarsh
{

namespace
{

// Tells the native file system, when it still exists, on the main run loop.
void postNotice(const char8* name, const std::string& mountPoint)
{
    Platform::RunLoop::main().post(
        [name, mountPoint]
        {
            FNFileSystem* native = FNFileSystem::instance();
            if (!native) return;
            FNPath* root = FNPath::newFromUtf8(mountPoint);
            native->notifyVolumeChange(name, root);
        });
}

// Reading the table to its end tells the kernel that this change was seen.
void drain(int descriptor)
{
    char buffer[4096];
    ::lseek(descriptor, 0, SEEK_SET);
    while (::read(descriptor, buffer, sizeof buffer) > 0)
    {
    }
}

} // namespace

MountObserver* MountObserver::create()
{
    auto* observer = new MountObserver;
    if (observer->start()) return observer;
    // The destructor copes with a half-started observer: no thread to join and no descriptor to
    // close.
    observer->release();
    return nullptr;
}

bool MountObserver::start()
{
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) return false;
    // This must come before the thread starts, as the thread uses the reading without a lock.
    known = shownVolumes();
    thread = std::thread([this] { watch(); });
    return true;
}

MountObserver::~MountObserver()
{
    if (thread.joinable())
    {
        {
            std::lock_guard guard(mutex);
            // Set before the wake-up, so that the woken thread finds it and leaves its loop.
            stopping = true;
        }
        const uint64 one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
        thread.join();
    }
    if (wakeFd >= 0) ::close(wakeFd);
}

void MountObserver::recheck()
{
    std::unique_lock guard(mutex);
    // A ticket tells this request from earlier ones. With requested at 4 this call waits for 5; a
    // comparison that began for 4 ends with done at 4 and does not release it.
    const uint64 ticket = ++requested;
    const uint64 one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
    compared.wait(guard, [&] { return done >= ticket || stopping; });
}

std::map<std::string, int32> MountObserver::shownVolumes()
{
    std::map<std::string, int32> shown;
    for (const NativeVolumes::Volume& volume : NativeVolumes::mountedVolumes())
        if (volume.kind != NativeVolumes::kHidden) shown[volume.mountPoint] = volume.kind;
    return shown;
}

void MountObserver::compareAndPost()
{
    const std::map<std::string, int32> now = shownVolumes();
    // Only mount points are compared, so a changed kind alone brings no notice.
    for (const auto& [mountPoint, kind] : known)
        if (!now.contains(mountPoint)) postNotice("VolUnmount", mountPoint);
    for (const auto& [mountPoint, kind] : now)
        if (!known.contains(mountPoint)) postNotice("VolMount", mountPoint);
    known = now;
}

void MountObserver::watch()
{
    const int table = ::open(FS::Platform::mountInfoFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (table >= 0) drain(table);
    for (;;)
    {
        pollfd waits[2] = {{wakeFd, POLLIN, 0}, {table, POLLPRI, 0}};
        // An interrupted wait simply starts again.
        if (::poll(waits, table >= 0 ? 2 : 1, -1) < 0) continue;
        uint64 count = 0;
        if (waits[0].revents & POLLIN) (void)!::read(wakeFd, &count, sizeof count);
        if (table >= 0 && (waits[1].revents & (POLLPRI | POLLERR))) drain(table);
        uint64 answering = 0;
        {
            std::lock_guard guard(mutex);
            if (stopping) break;
            // Copied before the comparison, so a request that arrives during it is left for the
            // next round.
            answering = requested;
        }
        compareAndPost();
        {
            std::lock_guard guard(mutex);
            done = answering;
        }
        compared.notify_all();
    }
    if (table >= 0) ::close(table);
    // Lets a waiting recheck return, since its condition also accepts stopping.
    compared.notify_all();
}

} // namespace Quelmarsh
