#pragma once

#include "base/ftypes.h"

#include <condition_variable>
#include <mutex>

namespace Quelmarsh::Base::Thread
{

// Counting semaphore with millisecond waits. Deadlines run on the monotonic clock,
// so changes of the wall clock neither stretch nor cut a wait.
class MachSemaphore
{
public:
    explicit MachSemaphore(int32 initialCount = 0);
    MachSemaphore(const MachSemaphore&) = delete;
    MachSemaphore& operator=(const MachSemaphore&) = delete;

    // A negative time waits without limit, 0 polls. True when a unit was taken or
    // signal(0) released the waiter.
    bool wait(int32 milliseconds);
    // Adds count units; a count below 1 releases exactly the threads waiting now
    // and leaves no unit behind.
    void signal(int32 count);
    // Always true: this semaphore needs nothing the system could refuse.
    bool isValid() const { return true; }

    // Signals `other` once and waits here without limit. The caller counts as a waiter
    // of this semaphore before `other` is signalled, so a release that the signal
    // provokes cannot miss it.
    void signalAndWait(MachSemaphore& other);

private:
    bool waitFor(std::unique_lock<std::mutex>& lock, uint64 ticket, int32 milliseconds);

    std::mutex mutex;
    std::condition_variable condition;
    int64 units;
    // Advanced by every release of all waiters; a waiter holding an older value is released.
    uint64 generation = 0;
};

} // namespace Quelmarsh::Base::Thread
