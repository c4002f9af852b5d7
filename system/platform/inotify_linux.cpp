/*
 * Wraps an inotify descriptor so that a thread waiting for its events can be woken by another. One
 * epoll descriptor watches both inotify and an eventfd: interrupt writes to the eventfd, and wait
 * returns when either is readable. The events themselves are fetched by read after the wait.
 * openInotify hands out an object only once open has succeeded.
 */
#include "system/platform/inotify_api.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Quelmarsh::FS::Platform
{

namespace
{

// inotify's descriptor and an eventfd for interrupt, waited on together by epoll.
class LinuxInotify final : public IInotify
{
public:
    ~LinuxInotify() override
    {
        for (int fd : {epollFd, wakeFd, inotifyFd})
        {
            // open may have failed halfway, so a descriptor can still be negative here.
            if (fd >= 0) ::close(fd);
        }
    }

    bool open()
    {
        // Without IN_NONBLOCK, read would block when no events wait instead of answering 0.
        inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epollFd = epoll_create1(EPOLL_CLOEXEC);
        if (inotifyFd < 0 || wakeFd < 0 || epollFd < 0) return false;
        return watchReadable(inotifyFd) && watchReadable(wakeFd);
    }

    int32 addWatch(const Core::String& path, uint32 mask) override
    {
        const int watch = inotify_add_watch(inotifyFd, path.c_str(), mask);
        return watch >= 0 ? watch : -errno;
    }

    void removeWatch(int32 watch) override { inotify_rm_watch(inotifyFd, watch); }

    size_t read(void* buffer, size_t size) override
    {
        for (;;)
        {
            const ssize_t count = ::read(inotifyFd, buffer, size);
            if (count > 0) return static_cast<size_t>(count);
            if (count < 0 && errno == EINTR) continue;
            return 0;
        }
    }

    void wait(int32 milliseconds) override
    {
        epoll_event events[2];
        const int count = epoll_wait(epollFd, events, 2, milliseconds);
        for (int i = 0; i < count; ++i)
        {
            // Inotify events are left for read; only the wake mark is consumed here.
            if (events[i].data.fd != wakeFd) continue;
            uint64_t value = 0;
            // Reading resets the counter to 0, so several interrupts before a wait end it once.
            // Left unread, the eventfd would stay readable and each later wait would return at
            // once.
            [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &value, sizeof value);
        }
    }

    void interrupt() override
    {
        const uint64_t one = 1;
        // The counter keeps its value until wait reads it, so an interrupt sent before the wait is
        // not lost.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

private:
    bool watchReadable(int fd)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    int inotifyFd = -1;
    int wakeFd = -1;
    int epollFd = -1;
};

} // namespace

std::unique_ptr<IInotify> openInotify()
{
    auto inotify = std::make_unique<LinuxInotify>();
    if (!inotify->open()) return nullptr;
    return inotify;
}

} // namespace Quelmarsh::FS::Platform
