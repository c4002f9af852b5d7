/*
 * Keeps a global queue and a changing set of serial and concurrent queues, and hands their tasks
 * to callers in rotation. One lock guards the map that owns the queues and the list that gives
 * their order: changing the set takes it exclusively, using a queue takes it shared. Two counters
 * sit beside it, one of waiting tasks and one of slots, where slot 0 is the global queue. A
 * released queue accepts no more pushes from outside and leaves the set when its final task
 * completes.
 */
#include "client/dispatch/backgroundqueue.h"

#include "client/dispatch/serialqueue.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

// Call it without the lock: discarding a task runs its completion, which may take the lock.
void discardAll(const std::vector<Task*>& tasks)
{
    for (Task* task : tasks)
        discardTask(task);
}

} // namespace

BackgroundQueue::BackgroundQueue() = default;

BackgroundQueue::~BackgroundQueue()
{
    // Destroyed outside the lock: a final task discarded with its queue runs its
    // completion, which takes the lock.
    std::map<uint64, std::shared_ptr<Queue>> dropped;
    // Declared after the map above, so it unlocks before that map destroys the queues.
    const std::unique_lock guard(lock);
    dropped.swap(queues);
    order.clear();
    // One slot remains, the global queue's.
    slots.store(1);
}

uint64 BackgroundQueue::createQueue(std::string_view name, int32 kind)
{
    std::shared_ptr<Queue> queue;
    if (kind == kConcurrentKind)
        queue = std::make_shared<ConcurrentQueue>(name);
    else
        queue = std::make_shared<SerialQueue>(name);
    // Read before the pointer is moved into the map.
    const uint64 id = queue->id();
    const std::unique_lock guard(lock);
    const auto entry = queues.emplace(id, std::move(queue)).first;
    order.push_back(entry->second.get());
    slots.fetch_add(1);
    return id;
}

bool BackgroundQueue::push(uint64 queueId, Task* task)
{
    if (queueId == bandId())
    {
        globalQueue.push(task);
        // Counted once the task is in its queue, because takeTask does not search while the count
        // is 0.
        pending.fetch_add(1);
        return true;
    }
    const std::shared_lock guard(lock);
    Queue* queue = openQueue(queueId);
    if (!queue) return false;
    queue->push(task);
    pending.fetch_add(1);
    return true;
}

// Starts one slot further on each call, so that a busy queue can't starve the others. With 3 slots
// and the cursor at 5 it tries slot 2, then 0, then 1.
Task* BackgroundQueue::takeTask()
{
    if (pending.load() == 0) return nullptr;
    uint32 position = cursor.fetch_add(1);
    for (uint32 round = 0; round < slots.load(); ++round)
    {
        const uint32 index = position % slots.load();
        Task* task = nullptr;
        if (index == 0)
            task = globalQueue.nextTask();
        else
        {
            const std::shared_lock guard(lock);
            // slots is read without the lock, so a queue may have been removed since; the index
            // would then run past the list.
            if (index - 1 >= order.size()) return nullptr;
            task = order[index - 1]->nextTask();
        }
        if (task)
        {
            pending.fetch_sub(1);
            return task;
        }
        // Goes on from the slot just tried, not from the raw cursor, so a changed slot count does
        // not throw the search elsewhere.
        position = index + 1;
    }
    return nullptr;
}

// Answers a function for the caller to run once the lock is free, or an empty one when nothing is
// left to do.
BackgroundQueue::Release BackgroundQueue::releaseQueue(uint64 queueId)
{
    const std::unique_lock guard(lock);
    const auto found = queues.find(queueId);
    if (found == queues.end()) return {};
    const std::shared_ptr<Queue> queue = found->second;
    return releaseLocked(queue);
}

BackgroundQueue::CancelAndRelease BackgroundQueue::cancelAndReleaseQueue(uint64 queueId)
{
    std::vector<Task*> dropped;
    CancelAndRelease result;
    {
        const std::unique_lock guard(lock);
        const auto found = queues.find(queueId);
        if (found == queues.end() || found->second->isClosed()) return {};
        const std::shared_ptr<Queue> queue = found->second;
        // Emptying and closing under one exclusive lock keeps a push from slipping in between.
        // With 3 waiting tasks, pending falls by 3 and dropped answers 3.
        dropped = queue->takeAll();
        pending.fetch_sub(static_cast<int32>(dropped.size()));
        result.release = releaseLocked(queue);
    }
    discardAll(dropped);
    result.dropped = static_cast<int32>(dropped.size());
    return result;
}

// The caller must hold the lock exclusively, since a finished queue is removed on the spot.
BackgroundQueue::Release BackgroundQueue::releaseLocked(const std::shared_ptr<Queue>& queue)
{
    // A second release would queue a second final task, which the first one's
    // removal would discard under the lock.
    if (queue->close()) return {};
    if (queue->isFinished())
    {
        removeQueue(queue->id());
        return {};
    }
    // The captured pointer keeps the queue alive until this runs; the manager itself must still
    // exist then.
    return [this, queue]
    {
        // Runs after everything pushed before the release: last in a serial queue,
        // a barrier in a concurrent one.
        Task* finalTask = createTask([] {}, true, true);
        finalTask->setCompletion(
            [this, id = queue->id()]
            {
                const std::unique_lock guard(lock);
                removeQueue(id);
            });
        // Pushed straight into the queue, because push would refuse a closed one. takeTask still
        // finds it, as the queue stays in the order until removal.
        queue->push(finalTask);
        pending.fetch_add(1);
    };
}

// Needs the exclusive lock. The order entry goes first, as it is found through the pointer that
// the map entry owns.
void BackgroundQueue::removeQueue(uint64 queueId)
{
    const auto found = queues.find(queueId);
    if (found == queues.end()) return;
    slots.fetch_sub(1);
    order.erase(std::find(order.begin(), order.end(), found->second.get()));
    queues.erase(found);
}

int32 BackgroundQueue::cancelTasks(uint64 queueId)
{
    // The global queue is shared, so its tasks are not cancelled.
    if (queueId == bandId()) return 0;
    std::vector<Task*> dropped;
    {
        // Shared is enough: the queue's content changes, the set of queues does not.
        const std::shared_lock guard(lock);
        Queue* queue = openQueue(queueId);
        if (!queue) return 0;
        dropped = queue->takeAll();
        pending.fetch_sub(static_cast<int32>(dropped.size()));
    }
    discardAll(dropped);
    return static_cast<int32>(dropped.size());
}

bool BackgroundQueue::setQueueContext(uint64 queueId, uint64 key,
                                      std::shared_ptr<IQueueContextFactory> factory, uint32 slotCount)
{
    if (queueId == bandId()) return globalQueue.setContext(key, std::move(factory), slotCount);
    const std::shared_lock guard(lock);
    Queue* queue = openQueue(queueId);
    return queue && queue->setContext(key, std::move(factory), slotCount);
}

// Unlike openQueue it also finds closed queues, and the shared pointer it answers outlasts a
// removal.
std::shared_ptr<Queue> BackgroundQueue::findQueue(uint64 queueId) const
{
    const std::shared_lock guard(lock);
    const auto found = queues.find(queueId);
    return found == queues.end() ? nullptr : found->second;
}

// Takes no lock itself: the caller must hold it for as long as it uses the plain pointer.
Queue* BackgroundQueue::openQueue(uint64 queueId) const
{
    const auto found = queues.find(queueId);
    if (found == queues.end() || found->second->isClosed()) return nullptr;
    return found->second.get();
}

} // namespace Quelmarsh::Dispatcher::Detail
