#pragma once

#include "base/ftypes.h"
#include "client/dispatch/concurrentqueue.h"
#include "client/dispatch/queuecontext.h"
#include "client/dispatch/task.h"

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{

class Queue;

// One priority band: its own global queue (concurrent, no barriers; its id is the
// band id) and the queues created in the band, served round-robin. Every take starts
// one position further than the one before and skips queues with nothing ready, so
// one busy queue cannot starve the others. A released queue is closed at once and
// removed once everything pushed before the release has run. The global queue is
// reached without a lock; created queues under `lock`, shared by pushes and takes,
// exclusive for creating, releasing and removing.
class BackgroundQueue
{
public:
    // The deferred removal of a released queue that still has work: the caller
    // counts one more pending task, calls it (it pushes the queue's final barrier
    // task) and wakes the pool.
    using Release = Core::UniqueFunction<void()>;

    struct CancelAndRelease
    {
        Release release;
        int32 dropped = 0;
    };

    static constexpr int32 kConcurrentKind = 1;

    BackgroundQueue();
    // Drops the created queues (discarding what waits in those nobody else holds),
    // then the global queue.
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    uint64 bandId() const { return globalQueue.id(); }

    // Kind 1: a concurrent queue with barriers; any other kind: a serial queue.
    uint64 createQueue(std::string_view name, int32 kind);
    // Queues the task for the queue with that id (the band id: the global queue);
    // false, and the task untouched, for an unknown or closed queue.
    bool push(uint64 queueId, Task* task);
    // The band's next task for a pool thread, or null.
    Task* takeTask();
    bool hasNoPendingTasks() const { return pending.load() == 0; }

    // Closes the queue; removes it at once when it is finished, else answers its
    // deferred removal. Nothing for an unknown id or a queue released before.
    Release releaseQueue(uint64 queueId);
    // Drops the waiting tasks, then releases as above. Nothing for an unknown id or a
    // closed queue: its final task must not be dropped. The tasks are taken out under
    // the band's lock and discarded after it: a dropped member that leaves its group
    // may queue the group's finalizer to this band.
    CancelAndRelease cancelAndReleaseQueue(uint64 queueId);
    // Drops the waiting tasks of an open created queue, as above; 0 for the band id,
    // an unknown or a closed queue.
    int32 cancelTasks(uint64 queueId);
    // The queue's context store; false for an unknown or closed queue.
    bool setQueueContext(uint64 queueId, uint64 key, std::shared_ptr<IQueueContextFactory> factory,
                         uint32 slotCount);
    // Null for an unknown id and the band id.
    std::shared_ptr<Queue> findQueue(uint64 queueId) const;

    int32 pendingCount() const { return pending.load(); }
    uint32 slotCount() const { return slots.load(); }

private:
    // With `lock` held for writing.
    Release releaseLocked(const std::shared_ptr<Queue>& queue);
    void removeQueue(uint64 queueId);
    Queue* openQueue(uint64 queueId) const;

    std::atomic<int32> pending{0};
    ConcurrentQueueWithoutBarriers globalQueue{""};
    std::map<uint64, std::shared_ptr<Queue>> queues;
    std::vector<Queue*> order; // the created queues in creation order
    std::atomic<uint32> cursor{0};
    std::atomic<uint32> slots{1};
    mutable std::shared_mutex lock;
};

} // namespace Quelmarsh::Dispatcher::Detail
