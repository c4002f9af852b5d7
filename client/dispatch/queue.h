#pragma once

#include "base/ftypes.h"
#include "client/dispatch/platform/nodelists.h"
#include "client/dispatch/queuecontext.h"
#include "client/dispatch/recyclednodes.h"

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{

class Task;

// A node of a queue's waiting list; from the heap, never from the task pool.
struct QueueNode
{
    Task* task;
    QueueNode* next;
};

// What every queue shares: a process-wide id, a name, the waiting tasks in push
// order fed from a supply of recycled list nodes (1000 made up front), the one-way
// closed mark and a store of context values. Subclasses decide only which waiting
// task may start (nextTask) and learn when one has finished (taskDone). Push and take
// may run on any threads at once. Destroying a queue discards what still waits: the
// completions run, the functions do not.
class Queue
{
public:
    static constexpr uint32 kPreparedNodes = 1000;

    Queue(std::string_view name, bool concurrent);
    virtual ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Closed and nothing waiting.
    virtual bool isFinished() const;
    // The next task that may start now, or null.
    virtual Task* nextTask() = 0;
    // A task taken from this queue has run its function.
    virtual void taskDone(Task& task);

    // Appends the task and makes this queue its queue. The closed mark is the
    // caller's to check. Throws std::bad_alloc when no node can be made.
    void push(Task* task);
    // Sets the closed mark; answers whether it was set before.
    bool close();
    bool isClosed() const { return closed.load(); }
    bool isEmpty() const { return waiting.load() == 0; }
    // Takes every waiting task out and discards it (discardTask): tasks with the
    // release mark are freed too, the others stay their creator's, and each leaves its
    // group. Answers how many were taken.
    int32 cancelAll();
    // Takes out the tasks waiting now, in push order, for the caller to discard. The
    // list is made before anything is taken: std::bad_alloc leaves the queue as it was.
    std::vector<Task*> takeAll();

    // With a factory: adds an entry for the key (kept when one exists) holding
    // slotCount values on a concurrent queue, one on a serial queue; answers true.
    // Without: removes the key's entry and answers whether there was one (true when
    // the queue has no contexts at all).
    bool setContext(uint64 key, std::shared_ptr<IQueueContextFactory> factory, uint32 slotCount);
    // The value of the key's entry at the slot (any slot gives the one value of a
    // serial queue), made by the factory on first use; null for an unknown key or a
    // slot past the entry's values.
    std::shared_ptr<IQueueContext> getContext(uint64 key, uint32 slot);

    uint64 id() const { return queueId; }
    const std::string& name() const { return queueName; }
    bool isConcurrent() const { return concurrent; }
    int32 taskCount() const { return waiting.load(); }
    uint32 extraNodeCount() const { return nodes.extraNodeCount(); }
    size_t spareNodeCount() const { return nodes.spareNodeCount(); }
    bool hasContexts() const;

protected:
    // The oldest waiting task, or null.
    Task* takeTask();

private:
    struct ContextEntry;
    using ContextMap = std::unordered_map<uint64, ContextEntry>;

    const uint64 queueId;
    const bool concurrent;
    const std::string queueName;
    std::atomic<bool> closed{false};
    Quelmarsh::Dispatcher::Platform::NodeFifo<QueueNode> tasks;
    RecycledNodes<QueueNode> nodes{kPreparedNodes};
    std::atomic<int32> waiting{0};
    mutable std::shared_mutex contextLock;
    std::unique_ptr<ContextMap> contexts;
};

} // namespace Quelmarsh::Dispatcher::Detail
