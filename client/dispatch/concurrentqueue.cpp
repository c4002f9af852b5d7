/*
 * Decides which waiting task may start next. nextTask counts what it hands out in `running`, and
 * taskDone must follow once for each such task. The barrier variant also parks a barrier outside
 * the base queue until that count is 0.
 */
#include "client/dispatch/concurrentqueue.h"

#include "client/dispatch/task.h"

namespace Quelmarsh::Dispatcher::Detail
{

ConcurrentQueue::ConcurrentQueue(std::string_view name) : Queue(name, true) {}

ConcurrentQueue::~ConcurrentQueue()
{
    if (Task* barrier = pendingBarrier.exchange(nullptr)) discardTask(barrier);
}

bool ConcurrentQueue::isFinished() const
{
    // A parked barrier has already left the base queue, which alone would no longer report it as
    // waiting work.
    if (running.load() != 0 || pendingBarrier.load() != nullptr) return false;
    return Queue::isFinished();
}

Task* ConcurrentQueue::nextTask()
{
    Platform::SpinGuard guard(takeLock);
    if (!pendingBarrier.load())
    {
        if (barrierRunning.load() || isEmpty()) return nullptr;
        Task* task = takeTask();
        if (!task) return nullptr;
        if (!task->barrier)
        {
            running.fetch_add(1);
            return task;
        }
        // With two tasks still running, the barrier is parked here and this call answers null.
        // Later calls skip the take and answer null too, until `running` is 0 and the barrier goes
        // out.
        pendingBarrier.store(task);
    }
    if (running.load() != 0) return nullptr;
    barrierRunning.store(true);
    running.fetch_add(1);
    return pendingBarrier.exchange(nullptr);
}

void ConcurrentQueue::taskDone(Task& task)
{
    // The mark is cleared before the count drops: once the count reads 0 the queue
    // may count as finished and be destroyed, so nothing of it is touched after.
    if (task.barrier) barrierRunning.store(false);
    running.fetch_sub(1);
}

ConcurrentQueueWithoutBarriers::ConcurrentQueueWithoutBarriers(std::string_view name) : Queue(name, true) {}

bool ConcurrentQueueWithoutBarriers::isFinished() const
{
    return running.load() == 0 && Queue::isFinished();
}

Task* ConcurrentQueueWithoutBarriers::nextTask()
{
    if (isEmpty()) return nullptr;
    Task* task = takeTask();
    if (!task) return nullptr;
    running.fetch_add(1);
    return task;
}

void ConcurrentQueueWithoutBarriers::taskDone(Task& /*task*/)
{
    running.fetch_sub(1);
}

} // namespace Quelmarsh::Dispatcher::Detail
