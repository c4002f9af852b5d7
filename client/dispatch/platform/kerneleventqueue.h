#pragma once

#include "client/dispatch/runloopevent.h"

#include <map>
#include <memory>
#include <mutex>

namespace Quelmarsh::Dispatcher::Detail::Platform
{

// The kernel event queue of the run loop, on epoll:
// - a user event is an eventfd, triggered by writing it and read empty when
//   reported (only one user event per queue);
// - a process exit is a pidfd, readable once the process ended (child or not),
//   closed when reported or deleted;
// - reads and writes of a stream share one one-shot registration per descriptor
//   that carries every pending direction; after a report what is still pending
//   is armed again. A report gives one direction and removes it (one-shot), with
//   the bytes readable (FIONREAD) or, for writes, no limit, since Linux counts no
//   writable space.
// Changes are applied at once and refused with errno set; nothing is refused later.
class KernelEventQueue
{
public:
    // Null when epoll or the eventfd cannot be made.
    static std::unique_ptr<KernelEventQueue> create();
    ~KernelEventQueue();
    KernelEventQueue(const KernelEventQueue&) = delete;
    KernelEventQueue& operator=(const KernelEventQueue&) = delete;

    // Adds (kEventAdd), removes (kEventDelete) or, for the user event, triggers
    // (kNoteTrigger) what the change names. False with errno when refused.
    bool submit(const RunLoopEvent& change);

    // 1 with the next event, 0 when timeoutMs (-1: no limit) ran out, -1 with
    // errno on an error, EINTR included. Called by one thread at a time.
    int wait(RunLoopEvent& event, int64 timeoutMs);

private:
    struct StreamWatch
    {
        bool read = false;
        bool write = false;
    };

    KernelEventQueue(int epollDescriptor, int wakeDescriptor);
    bool submitUser(const RunLoopEvent& change);
    bool submitProcess(const RunLoopEvent& change);
    bool submitStream(const RunLoopEvent& change);
    bool armStream(int descriptor, const StreamWatch& watch, bool registered);
    // What an epoll report means; false when it is stale (removed meanwhile).
    bool translate(uint64 tag, uint32 ready, RunLoopEvent& event);
    bool translateStream(int descriptor, uint32 ready, RunLoopEvent& event);

    const int epollDescriptor;
    const int wakeDescriptor;
    std::mutex lock; // guards the tables below
    uint64 userIdentifier = 0;
    bool userRegistered = false;
    std::map<uint64, int> processes;    // process id -> pidfd
    std::map<int, StreamWatch> streams; // descriptors registered with epoll
};

} // namespace Quelmarsh::Dispatcher::Detail::Platform
