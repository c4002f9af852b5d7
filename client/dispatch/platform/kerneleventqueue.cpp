/*
 * Turns run-loop changes into epoll registrations and epoll reports back into run-loop events.
 * submit sorts a change by its filter and updates the tables under the lock; wait takes one report
 * at a time and hands its tag to translate, which looks the tag up in those tables. Tags carry
 * numbers instead of pointers, so a report whose entry was removed meanwhile finds nothing and is
 * skipped. The lock is not held during epoll_wait, so other threads can submit changes while one
 * thread waits.
 */
#include "client/dispatch/platform/kerneleventqueue.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Quelmarsh::Dispatcher::Detail::Platform
{
namespace
{

// What an epoll registration stands for: the kind in the high word, the
// descriptor or process id in the low one.
constexpr uint64 kTagWake = 1;
constexpr uint64 kTagProcess = 2;
constexpr uint64 kTagStream = 3;

uint64 makeTag(uint64 kind, uint64 value)
{
    // A stream on descriptor 7 gives 0x300000007, from which translate recovers kind 3 and value
    // 7. The mask keeps a large value from spilling into the kind.
    return kind << 32 | (value & 0xffffffffu);
}

// Hang-ups and errors count as ready, so a waiting reader or writer is woken to meet the end or
// the error in its own call.
constexpr uint32 kReadReady = EPOLLIN | EPOLLHUP | EPOLLRDHUP | EPOLLERR;
constexpr uint32 kWriteReady = EPOLLOUT | EPOLLHUP | EPOLLERR;
constexpr uint32 kReadEnded = EPOLLHUP | EPOLLRDHUP;
constexpr uint32 kWriteEnded = EPOLLHUP | EPOLLERR;

int64 bytesReadable(int descriptor)
{
    int count = 0;
    // A descriptor that cannot count is read for as much as the request wants.
    if (ioctl(descriptor, FIONREAD, &count) != 0) return INT64_MAX;
    return count;
}

int openProcess(uint64 processId)
{
    // pid_t is a signed int, so the cast below would change a larger id into another number. Such
    // ids get the same ESRCH as a process that does not exist.
    if (processId == 0 || processId > INT_MAX)
    {
        errno = ESRCH;
        return -1;
    }
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0u));
}

} // namespace

std::unique_ptr<KernelEventQueue> KernelEventQueue::create()
{
    const int epollDescriptor = epoll_create1(EPOLL_CLOEXEC);
    if (epollDescriptor < 0) return nullptr;
    const int wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeDescriptor < 0)
    {
        close(epollDescriptor);
        return nullptr;
    }
    return std::unique_ptr<KernelEventQueue>(new KernelEventQueue(epollDescriptor, wakeDescriptor));
}

KernelEventQueue::KernelEventQueue(int epollDescriptor, int wakeDescriptor)
    : epollDescriptor(epollDescriptor), wakeDescriptor(wakeDescriptor)
{
}

KernelEventQueue::~KernelEventQueue()
{
    for (const auto& [processId, pidDescriptor] : processes)
        close(pidDescriptor);
    close(wakeDescriptor);
    close(epollDescriptor);
}

bool KernelEventQueue::submit(const RunLoopEvent& change)
{
    switch (change.filter)
    {
    case kFilterUser:
        return submitUser(change);
    case kFilterProcess:
        return submitProcess(change);
    case kFilterRead:
    case kFilterWrite:
        return submitStream(change);
    default:
        errno = EINVAL;
        return false;
    }
}

bool KernelEventQueue::submitUser(const RunLoopEvent& change)
{
    {
        const std::lock_guard guard(lock);
        if (change.flags & kEventAdd)
        {
            // The single eventfd serves one identifier: adding the same one again changes nothing,
            // while a different one is refused with EBUSY.
            if (userRegistered && userIdentifier != change.identifier)
            {
                errno = EBUSY;
                return false;
            }
            if (!userRegistered)
            {
                epoll_event watch{};
                watch.events = EPOLLIN;
                watch.data.u64 = makeTag(kTagWake, 0);
                if (epoll_ctl(epollDescriptor, EPOLL_CTL_ADD, wakeDescriptor, &watch) != 0) return false;
                userRegistered = true;
                userIdentifier = change.identifier;
            }
        }
        else if (!userRegistered || userIdentifier != change.identifier)
        {
            errno = ENOENT;
            return false;
        }
    }
    // Reached only with the identifier registered, so one change can add the event and trigger it.
    // The write needs no lock, since wakeDescriptor never changes.
    if (change.filterFlags & kNoteTrigger)
    {
        const uint64 one = 1;
        // EAGAIN only when the counter is full: then a wake-up is pending anyway.
        if (write(wakeDescriptor, &one, sizeof one) < 0 && errno != EAGAIN) return false;
    }
    return true;
}

bool KernelEventQueue::submitProcess(const RunLoopEvent& change)
{
    const std::lock_guard guard(lock);
    const auto found = processes.find(change.identifier);
    if (change.flags & kEventDelete)
    {
        if (found == processes.end())
        {
            errno = ENOENT;
            return false;
        }
        // Closing alone would leave the registration alive if a duplicate of the pidfd existed,
        // for example in a forked child.
        epoll_ctl(epollDescriptor, EPOLL_CTL_DEL, found->second, nullptr);
        close(found->second);
        processes.erase(found);
        return true;
    }
    // A repeated add keeps the pidfd already open, so a process has one registration and gives one
    // report however often it was added.
    if (found != processes.end()) return true;

    // The pidfd refers to the process itself, so a later process that reuses the id is not
    // mistaken for it. A process that has ended but was not yet reaped can still be opened and is
    // then reported at once.
    const int pidDescriptor = openProcess(change.identifier);
    if (pidDescriptor < 0) return false;
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.u64 = makeTag(kTagProcess, change.identifier);
    if (epoll_ctl(epollDescriptor, EPOLL_CTL_ADD, pidDescriptor, &watch) != 0)
    {
        // close may change errno, which tells the caller why epoll refused.
        const int error = errno;
        close(pidDescriptor);
        errno = error;
        return false;
    }
    // The lock has been held since before the registration, so an exit reported at once waits in
    // translate until this entry exists.
    processes.emplace(change.identifier, pidDescriptor);
    return true;
}

bool KernelEventQueue::submitStream(const RunLoopEvent& change)
{
    if (change.identifier > INT_MAX)
    {
        errno = EBADF;
        return false;
    }
    const int descriptor = static_cast<int>(change.identifier);
    const bool isRead = change.filter == kFilterRead;

    const std::lock_guard guard(lock);
    const auto found = streams.find(descriptor);
    // A copy is changed, so the table keeps its old state until epoll has taken the new one.
    StreamWatch watch = found == streams.end() ? StreamWatch{} : found->second;
    bool& direction = isRead ? watch.read : watch.write;
    if (change.flags & kEventDelete)
    {
        // A direction that was already reported is no longer pending, so deleting it afterwards is
        // refused with ENOENT.
        if (!direction)
        {
            errno = ENOENT;
            return false;
        }
        direction = false;
    }
    else
        direction = true;

    if (!armStream(descriptor, watch, found != streams.end()))
    {
        // The descriptor is gone from epoll (closed, or never valid): forget it.
        if (found != streams.end() && errno != ENOMEM) streams.erase(found);
        return change.flags & kEventDelete;
    }
    // With both directions pending, deleting the write stores an entry with the read alone;
    // deleting the read as well leaves nothing, and the entry goes.
    if (watch.read || watch.write)
        streams[descriptor] = watch;
    else if (found != streams.end())
        streams.erase(found);
    return true;
}

// Arms the pending directions, or takes the descriptor out of epoll when none is
// left. A descriptor closed and reopened under the same number lost its old
// registration, so a modification that finds none adds it afresh.
bool KernelEventQueue::armStream(int descriptor, const StreamWatch& watch, bool registered)
{
    if (!watch.read && !watch.write)
        return !registered || epoll_ctl(epollDescriptor, EPOLL_CTL_DEL, descriptor, nullptr) == 0;

    epoll_event armed{};
    // After a report EPOLLONESHOT only disables the descriptor and leaves it in epoll, which is
    // why arming it again is a modification and not an addition.
    armed.events = EPOLLONESHOT | EPOLLRDHUP | (watch.read ? EPOLLIN : 0u) | (watch.write ? EPOLLOUT : 0u);
    armed.data.u64 = makeTag(kTagStream, static_cast<uint64>(descriptor));
    if (registered)
    {
        if (epoll_ctl(epollDescriptor, EPOLL_CTL_MOD, descriptor, &armed) == 0) return true;
        if (errno != ENOENT) return false;
    }
    if (epoll_ctl(epollDescriptor, EPOLL_CTL_ADD, descriptor, &armed) == 0) return true;
    // EEXIST means that epoll still holds the descriptor although the table had no entry for it;
    // the old registration is then overwritten.
    return errno == EEXIST && epoll_ctl(epollDescriptor, EPOLL_CTL_MOD, descriptor, &armed) == 0;
}

int KernelEventQueue::wait(RunLoopEvent& event, int64 timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int64 remaining = timeoutMs;
    for (;;)
    {
        epoll_event reported{};
        const int count =
            epoll_wait(epollDescriptor, &reported, 1,
                       remaining < 0 ? -1 : static_cast<int>(std::min<int64>(remaining, INT_MAX)));
        if (count <= 0) return count;
        if (translate(reported.data.u64, reported.events, event)) return 1;
        // A report of something removed meanwhile: wait on for the rest of the time.
        if (timeoutMs >= 0)
        {
            // Measured from the start of the call, so stale reports cannot stretch the limit: with
            // 1000 ms and a stale report after 300, the next wait gets 700. At 0 epoll_wait still
            // looks once without blocking.
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            remaining = std::max<int64>(0, timeoutMs - elapsed);
        }
    }
}

bool KernelEventQueue::translate(uint64 tag, uint32 ready, RunLoopEvent& event)
{
    const uint64 kind = tag >> 32;
    const uint64 value = tag & 0xffffffffu;
    if (kind == kTagWake)
    {
        uint64 count = 0;
        // A read returns the whole counter and zeroes it, so several triggers before this point
        // become one wake-up. The next read fails with EAGAIN and ends the loop. Left unread, the
        // eventfd would be reported again by the next wait.
        while (read(wakeDescriptor, &count, sizeof count) > 0)
        {
        }
        const std::lock_guard guard(lock);
        event = RunLoopEvent{userIdentifier, kFilterUser, kEventClear, kNoteTrigger, 0};
        return true;
    }

    const std::lock_guard guard(lock);
    if (kind == kTagProcess)
    {
        const auto found = processes.find(value);
        if (found == processes.end()) return false;
        // The pidfd of an ended process stays readable, so it would be reported again and again if
        // it stayed registered.
        epoll_ctl(epollDescriptor, EPOLL_CTL_DEL, found->second, nullptr);
        close(found->second);
        processes.erase(found);
        event = RunLoopEvent{value, kFilterProcess, kEventEndOfFile, kNoteExit, 0};
        return true;
    }
    // The lock is still held here; translateStream relies on that and does not take it itself.
    return translateStream(static_cast<int>(value), ready, event);
}

// One direction per report, the read first; the other, when pending, is armed
// again and reported by the next wait if it is ready too.
bool KernelEventQueue::translateStream(int descriptor, uint32 ready, RunLoopEvent& event)
{
    const auto found = streams.find(descriptor);
    if (found == streams.end()) return false;
    StreamWatch watch = found->second;

    bool reported = false;
    if (watch.read && (ready & kReadReady))
    {
        watch.read = false;
        event = RunLoopEvent{static_cast<uint64>(descriptor), kFilterRead,
                             static_cast<uint16>(kEventAdd | kEventOneShot | kEventClear), 0,
                             bytesReadable(descriptor)};
        // The end can arrive together with unread data: a socket peer that sent 10 bytes and
        // closed gives a count of 10 and the end flag in one event.
        if (ready & kReadEnded) event.flags |= kEventEndOfFile;
        reported = true;
    }
    else if (watch.write && (ready & kWriteReady))
    {
        watch.write = false;
        event = RunLoopEvent{static_cast<uint64>(descriptor), kFilterWrite,
                             static_cast<uint16>(kEventAdd | kEventOneShot | kEventClear), 0, INT64_MAX};
        if (ready & kWriteEnded) event.flags |= kEventEndOfFile;
        reported = true;
    }

    // With both directions pending and ready, the read is reported now and the write armed again;
    // being still ready, it comes with a following wait. When nothing is left, armStream takes the
    // descriptor out of epoll and the entry is erased.
    if (armStream(descriptor, watch, true) && (watch.read || watch.write))
        found->second = watch;
    else
        streams.erase(found);
    return reported;
}

} // namespace Quelmarsh::Dispatcher::Detail::Platform
