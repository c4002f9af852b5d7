#pragma once

#include "base/ftypes.h"
#include "client/dispatch/itaskgroup.h"
#include "client/dispatch/queuehandle.h"
#include "client/dispatch/task.h"
#include "system/threading/milliseconds.h"
#include "system/threading/mutex.h"
#include "system/threading/semaphore.h"

#include <atomic>
#include <memory>

namespace Quelmarsh::Dispatcher::Detail
{

class GroupRegistry;
class QueueMaster;

// Tasks that may run on any queues, and the moment all of them have run. Tasks join
// with enter and leave when they have run (or were refused by their queue); the last
// one to leave runs the pending finalizer: by default it marks the group finalized
// and wakes a waiter; after setFinalizerTask it queues the caller's function on the
// caller's queue, and that task's completion does the same. A group lives in its
// registry until it has been released and has neither members nor a waiter left.
//
// Groups are made by the registry, always under a shared reference. Members keep
// the group alive while they leave, and a finalizer on its way holds only a weak
// reference: the group may go first, and then there is nothing to finalize.
class Group final : public ITaskGroup, public std::enable_shared_from_this<Group>
{
public:
    // The group's recursive lock in a holder of its own: a locked section that removes
    // the group from its registry may destroy the group and still reaches the mutex
    // to unlock it.
    class SharedMutex
    {
    public:
        // NotEnoughMemory when the system refuses the mutex.
        SharedMutex();
        Threading::Mutex& mutex() { return *held; }

    private:
        std::unique_ptr<Threading::Mutex> held;
    };

    // Takes the next process-wide id (the first group gets 1) and arms the default
    // finalizer. NotEnoughMemory when a lock or the semaphore cannot be made.
    Group();
    // Discards and frees the pending finalizer.
    ~Group() override;
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // The task joins; false, the task untouched, once the group is released.
    bool enter(Task* task);
    void leave() override;
    // Waits until the group has no member and its finalizer completed; true when it
    // then had no member. A new group without members finalizes on the waiting thread
    // at once. Waiters take turns; limitMs counts the time spent on its turn as well
    // (Threading::kWaitForever: no limit).
    bool wait(Threading::Milliseconds limitMs);
    // The finalizer completed: marks the group, wakes a waiter, and either removes a
    // released, empty group from its registry or arms the default finalizer again.
    void doFinalize();
    // Replaces the pending finalizer (and frees the one replaced, with any task it
    // would have queued) by one that pushes the function to the queue; with no member
    // left it is pushed at once.
    void setFinalizerTask(QueueMaster& queueMaster, const QueueHandle& queue, TaskFunction function);
    // No more joins; removes the group at once when nothing keeps it.
    void release();

    uint64 id() const { return groupId; }
    int32 activeCount() const { return active.load(); }
    bool isReleased() const { return released.load(); }

private:
    friend class GroupRegistry;

    Task* makeDefaultFinalizer();
    // Runs a finalizer taken out of pendingFinalizer, with its completion.
    static void runFinalizer(Task* finalizer);
    // With the lock held.
    void removeFromRegistry();
    // The wait itself, once it is this caller's turn.
    bool waitOnTurn(Threading::Milliseconds limitMs);

    const uint64 groupId;
    std::atomic<bool> released{false};
    std::atomic<bool> finalized{false};
    std::atomic<bool> waiterPresent{false};
    std::atomic<int32> active{0};
    std::shared_ptr<SharedMutex> lock;
    std::unique_ptr<Threading::Semaphore> semaphore;
    std::unique_ptr<Threading::Semaphore> waitTurn; // one unit: the wait in progress holds it
    std::atomic<Task*> pendingFinalizer{nullptr};
    std::atomic<GroupRegistry*> registry{nullptr};
};

} // namespace Quelmarsh::Dispatcher::Detail
