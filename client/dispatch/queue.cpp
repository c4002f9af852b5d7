/*
 * Keeps one queue's waiting tasks and its lazily made context values. A pushed task travels in a
 * list node borrowed from the spare supply; takeTask returns the node and hands out the bare task,
 * and cancelAll, takeAll and the destructor all empty the queue through it. Two locks guard the
 * contexts: contextLock covers the map, and each entry's spin lock covers the making of its
 * values.
 */
#include "client/dispatch/queue.h"

#include "client/dispatch/platform/spinlock.h"
#include "client/dispatch/task.h"

#include <mutex>
#include <utility>

namespace Quelmarsh::Dispatcher::Detail
{

namespace
{

// The first queue gets id 1, so 0, the default in a QueueHandle, is no queue's id.
std::atomic<uint64> lastQueueId{0};

} // namespace

// The values of one context key. A value is made once, under the entry's spin lock;
// `made` lets readers skip the lock afterwards.
struct Queue::ContextEntry
{
    struct Slot
    {
        std::atomic<bool> made{false};
        std::shared_ptr<IQueueContext> value;
    };

    ContextEntry(std::shared_ptr<IQueueContextFactory> factory, uint32 slotCount)
        : factory(std::move(factory)), slotCount(slotCount), slots(std::make_unique<Slot[]>(slotCount))
    {
    }

    std::shared_ptr<IQueueContextFactory> factory;
    const uint32 slotCount;
    std::unique_ptr<Slot[]> slots;
    Platform::ThreadSpinLock creationLock;
};

Queue::Queue(std::string_view name, bool concurrent)
    : queueId(lastQueueId.fetch_add(1) + 1), concurrent(concurrent), queueName(name)
{
}

Queue::~Queue()
{
    cancelAll();
}

bool Queue::isFinished() const
{
    return closed.load() && waiting.load() == 0;
}

void Queue::taskDone(Task& /*task*/) {}

void Queue::push(Task* task)
{
    // Set before the node is linked, because another thread may take the task as soon as it is in
    // the list.
    task->queue = this;
    QueueNode* node = nodes.take();
    node->task = task;
    tasks.append(node);
    waiting.fetch_add(1);
}

bool Queue::close()
{
    return closed.exchange(true);
}

int32 Queue::cancelAll()
{
    int32 count = 0;
    while (Task* task = takeTask())
    {
        discardTask(task);
        ++count;
    }
    return count;
}

std::vector<Task*> Queue::takeAll()
{
    std::vector<Task*> taken;
    taken.reserve(static_cast<size_t>(waiting.load()));
    // No more than the room holds, so that no task taken out can be lost to a failing
    // push_back; tasks pushed meanwhile stay for the next take.
    while (taken.size() < taken.capacity())
    {
        Task* task = takeTask();
        if (!task) break;
        taken.push_back(task);
    }
    return taken;
}

Task* Queue::takeTask()
{
    QueueNode* node = tasks.removeFirst();
    if (!node) return nullptr;
    waiting.fetch_sub(1);
    // The node is emptied first, since take promises a zeroed one, and is left alone after
    // giveBack, which may delete it or let another push reuse it.
    Task* task = std::exchange(node->task, nullptr);
    nodes.giveBack(node);
    return task;
}

bool Queue::setContext(uint64 key, std::shared_ptr<IQueueContextFactory> factory, uint32 slotCount)
{
    std::unique_lock guard(contextLock);
    if (!contexts)
    {
        if (!factory) return true;
        contexts = std::make_unique<ContextMap>();
        contexts->max_load_factor(1.0f);
    }
    bool result = true;
    if (factory)
        contexts->try_emplace(key, std::move(factory), concurrent ? slotCount : 1);
    else
        result = contexts->erase(key) != 0;
    // hasContexts looks only at the pointer, so an emptied map has to go.
    if (contexts->empty()) contexts.reset();
    return result;
}

std::shared_ptr<IQueueContext> Queue::getContext(uint64 key, uint32 slot)
{
    std::shared_lock guard(contextLock);
    if (!contexts) return nullptr;
    const auto found = contexts->find(key);
    if (found == contexts->end()) return nullptr;
    ContextEntry& entry = found->second;
    const uint32 index = concurrent ? slot : 0;
    if (index >= entry.slotCount) return nullptr;
    ContextEntry::Slot& value = entry.slots[index];
    if (!value.made.load(std::memory_order_acquire))
    {
        // One spin lock serves all slots of the entry, so createContext must be short and must not
        // ask for an unmade value of the same key: the lock is not recursive and the thread would
        // spin forever. If it throws, `made` stays false and the next call tries again.
        Platform::SpinGuard creating(entry.creationLock);
        if (!value.made.load(std::memory_order_relaxed))
        {
            value.value = entry.factory->createContext();
            value.made.store(true, std::memory_order_release);
        }
    }
    return value.value;
}

bool Queue::hasContexts() const
{
    std::shared_lock guard(contextLock);
    return contexts != nullptr;
}

} // namespace Quelmarsh::Dispatcher::Detail
