/*
 * Routes tasks from callers, timers and run loop events to the main queue or a band, and feeds the
 * bands' tasks to the worker pool. Work for a band is counted as pending before the band sees it,
 * and the count is taken back when the band refuses it or a cancellation drops it; main queue
 * tasks are not counted. Timers, process monitors and I/O callbacks hold a copy of the handle and
 * go through push when they fire. Once stopWorkers has cleared the pool pointer, findBand and
 * runLoop answer null, which turns later band and run loop requests into refusals.
 */
#include "client/dispatch/queuemaster.h"

#include "base/timerclock.h"

#include <utility>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

// Owns a task on its way to a queue; a task that never gets there is discarded.
struct DiscardUnqueued
{
    void operator()(Task* task) const { discardTask(task); }
};
using UnqueuedTask = std::unique_ptr<Task, DiscardUnqueued>;

} // namespace

QueueMaster::QueueMaster(std::string_view name, uint32 workerCount, uint32 overcommitCount)
    : mainQueue("QLMH Main"), threadManager(new ThreadManager(name, workerCount, overcommitCount))
{
    mainHandle = {mainQueue.id(), mainQueue.id()};
    for (uint32 index = 0; index < kBandCount; ++index)
        globalHandles[index] = {bands[index].bandId(), bands[index].bandId()};
    // The pool gets `this` as its task provider here and may call takeTask from its own threads at
    // once, so the bands and handles have to be complete by now.
    threadManager->start(this);
    // Settled here: the pool makes its workers in start and keeps them until stop.
    if (threadManager->runLoop())
    {
        for (uint32 slot = 0; slot < threadManager->totalThreadCount(); ++slot)
        {
            if (threadManager->threadStorage(slot)) workersMade = true;
        }
    }
}

QueueMaster::~QueueMaster()
{
    // Members die in reverse order, the bands before the pool, so the threads that take tasks from
    // the bands must have ended before any member goes.
    stopWorkers();
    mainQueue.cancelAll();
}

void QueueMaster::stopWorkers()
{
    if (!threadManager) return;
    // The pointer stays set while the pool stops, so tasks that still run can push and count
    // through it. A second call, such as the destructor's after an explicit stop, returns at the
    // check above.
    threadManager->stop();
    threadManager.reset();
    workersMade = false;
}

BackgroundQueue* QueueMaster::findBand(const QueueHandle& handle)
{
    if (!threadManager) return nullptr;
    for (BackgroundQueue& band : bands)
    {
        if (band.bandId() == handle.bandId) return &band;
    }
    return nullptr;
}

IRunLoop* QueueMaster::runLoop() const
{
    return threadManager ? threadManager->runLoop() : nullptr;
}

QueueHandle QueueMaster::createQueue(std::string_view name, int32 kind, uint32 bandIndex)
{
    if (bandIndex >= kBandCount) return {};
    BackgroundQueue& band = bands[bandIndex];
    return {band.bandId(), band.createQueue(name, kind)};
}

void QueueMaster::finishRelease(BackgroundQueue::Release release)
{
    // An empty release means that there is no final task to push. The pool needs no check here:
    // both callers got their band from findBand, which finds none without a pool.
    if (!release) return;
    threadManager->countPendingTask();
    release();
    threadManager->wakeIfRequested();
}

void QueueMaster::releaseQueue(const QueueHandle& handle)
{
    if (BackgroundQueue* band = findBand(handle)) finishRelease(band->releaseQueue(handle.queueId));
}

void QueueMaster::cancelAndReleaseQueue(const QueueHandle& handle)
{
    BackgroundQueue* band = findBand(handle);
    if (!band) return;
    BackgroundQueue::CancelAndRelease result = band->cancelAndReleaseQueue(handle.queueId);
    // The dropped tasks leave the count before the final task joins it: with 5 dropped and a
    // release to finish, the count falls by 5 and rises by 1.
    if (result.dropped != 0) threadManager->uncountPendingTasks(result.dropped);
    finishRelease(std::move(result.release));
}

int32 QueueMaster::cancelTasks(const QueueHandle& handle)
{
    BackgroundQueue* band = findBand(handle);
    if (!band) return -1;
    const int32 dropped = band->cancelTasks(handle.queueId);
    if (dropped != 0) threadManager->uncountPendingTasks(dropped);
    return dropped;
}

uint64 QueueMaster::createQueueContext(const QueueHandle& handle,
                                       std::shared_ptr<IQueueContextFactory> factory)
{
    BackgroundQueue* band = findBand(handle);
    if (!band) return 0;
    // Keys start at 1, which leaves 0 free to mean failure, and one counter serves all bands, so a
    // key is not shared by two queues.
    const uint64 key = contextKeyCounter.fetch_add(1) + 1;
    // One value per pool thread slot: getQueueContext later passes the calling worker's slot,
    // which must lie below this count on a concurrent queue.
    return band->setQueueContext(handle.queueId, key, std::move(factory), threadManager->totalThreadCount())
               ? key
               : 0;
}

bool QueueMaster::releaseQueueContext(const QueueHandle& handle, uint64 key)
{
    BackgroundQueue* band = findBand(handle);
    return band && band->setQueueContext(handle.queueId, key, nullptr, threadManager->totalThreadCount());
}

std::shared_ptr<IQueueContext> QueueMaster::getQueueContext(uint64 key) const
{
    if (!threadManager) return nullptr;
    const ThreadManager::WorkerPosition position = threadManager->currentWorker();
    return position.queue ? position.queue->getContext(key, position.slot) : nullptr;
}

const QueueHandle* QueueMaster::getGlobalQueue(uint32 bandIndex) const
{
    return bandIndex < kBandCount ? &globalHandles[bandIndex] : nullptr;
}

bool QueueMaster::pushToBand(BackgroundQueue& band, uint64 queueId, Task* task)
{
    // Counted first because another thread may take and finish the task before push returns;
    // counted afterwards, the total could go from 0 to -1 in between. For the same reason the task
    // must not be touched once the band has accepted it.
    threadManager->countPendingTask();
    if (band.push(queueId, task))
    {
        threadManager->wakeIfRequested();
        return true;
    }
    threadManager->uncountPendingTasks(1);
    discardTask(task);
    return false;
}

bool QueueMaster::push(const QueueHandle& handle, Task* task)
{
    // Tested before the band lookup, as the main queue belongs to no band and findBand would
    // answer null. This path works without a pool too.
    if (addressesMainQueue(handle))
    {
        mainQueue.push(task);
        return true;
    }
    BackgroundQueue* band = findBand(handle);
    if (!band || !threadManager)
    {
        discardTask(task);
        return false;
    }
    return pushToBand(*band, handle.queueId, task);
}

void QueueMaster::pushTasks(const QueueHandle& handle, const std::vector<Task*>& tasks)
{
    if (addressesMainQueue(handle))
    {
        for (Task* task : tasks)
            mainQueue.push(task);
        return;
    }
    BackgroundQueue* band = findBand(handle);
    if (!band || !threadManager)
    {
        for (Task* task : tasks)
            discardTask(task);
        return;
    }
    for (Task* task : tasks)
    {
        threadManager->countPendingTask();
        // A refusal does not stop the rest. With three tasks and the second refused, the count
        // goes +1, +1, -1, +1 and ends two higher.
        if (!band->push(handle.queueId, task))
        {
            threadManager->uncountPendingTasks(1);
            discardTask(task);
        }
    }
    threadManager->wakeIfRequested();
}

bool QueueMaster::pushBarrier(const QueueHandle& handle, Task* task)
{
    // Past these checks a barrier takes the same way as a plain push; nothing here marks the task
    // as one.
    BackgroundQueue* band = addressesMainQueue(handle) ? nullptr : findBand(handle);
    // A global queue takes no barrier.
    if (!band || handle.queueId == handle.bandId || !threadManager)
    {
        discardTask(task);
        return false;
    }
    return pushToBand(*band, handle.queueId, task);
}

void QueueMaster::pushDelayedTask(const QueueHandle& handle, uint64 delayMs, Task* task)
{
    // Owns the task from the first line, so the early return below, or an exception before the
    // timer takes it over, discards it. It is not in the pending count until push runs.
    UnqueuedTask waiting(task);
    if (!threadManager) return;
    // Keeps a created queue alive while the task waits, and tells whether it closed.
    std::shared_ptr<Queue> target;
    // The main queue and the global queues carry one id twice and live as long as this object, so
    // they need no reference to keep them alive.
    if (handle.bandId != handle.queueId)
    {
        if (BackgroundQueue* band = findBand(handle)) target = band->findQueue(handle.queueId);
    }
    // A timer dropped uncalled (the pool stopping) discards the task with it.
    threadManager->addTimer(delayMs,
                            [this, handle, target = std::move(target), waiting = std::move(waiting)]() mutable
                            {
                                // A null target, for a main, global or unknown queue, goes on to
                                // push, which queues or discards the task itself. release() gives
                                // up ownership first, so the task is not discarded twice.
                                if (target && target->isClosed())
                                    waiting.reset();
                                else
                                    push(handle, waiting.release());
                            });
}

bool QueueMaster::runMainQueue(uint64 maxMs)
{
    const uint64 start = getSystemTimeMs();
    Task* task = mainQueue.nextTask();
    if (!task) return false;
    while (task)
    {
        if (TaskFunction completion = task->run()) completion();
        // The time is checked between tasks, before the next is asked for, so a task handed out is
        // also run. With maxMs 5 and tasks of 3 ms, the first ends at 3 and the second at 6, where
        // the loop stops; maxMs 0 still runs one.
        if (getSystemTimeMs() - start >= maxMs) break;
        task = mainQueue.nextTask();
    }
    return true;
}

bool QueueMaster::hasTasks()
{
    // The main queue is left out, here and in takeTask, because the pool does not serve it.
    for (BackgroundQueue& band : bands)
    {
        if (!band.hasNoPendingTasks()) return true;
    }
    return false;
}

bool QueueMaster::hasFirstBandTasks()
{
    return !bands[0].hasNoPendingTasks();
}

Task* QueueMaster::takeTask()
{
    // Each call starts again at band 0, so a later band gets its turn only when the earlier ones
    // have no task to give.
    for (BackgroundQueue& band : bands)
    {
        if (Task* task = band.takeTask()) return task;
    }
    return nullptr;
}

uint64 QueueMaster::addProcessExitMonitor(uint64 processId, const QueueHandle& handle, TaskFunction callable)
{
    IRunLoop* loop = runLoop();
    if (!loop) return 0;
    // The task is made only when the process exits. The callable is moved into it, so a monitor
    // can serve one event.
    return loop->addProcessExitMonitor(processId, [this, handle, callable = std::move(callable)]() mutable
                                       { push(handle, createTask(std::move(callable), false, true)); });
}

bool QueueMaster::removeProcessExitMonitor(uint64 monitorId)
{
    IRunLoop* loop = runLoop();
    return loop && loop->removeProcessExitMonitor(monitorId);
}

AsyncIO::Channel::Data* QueueMaster::openIOChannel(const AsyncIO::Channel::Description& description)
{
    IRunLoop* loop = runLoop();
    return loop ? loop->openIOChannel(description.descriptor, description.kind, description.access) : nullptr;
}

bool QueueMaster::closeIOChannel(AsyncIO::Channel::Data* channel)
{
    IRunLoop* loop = runLoop();
    return loop && loop->closeIOChannel(channel);
}

bool QueueMaster::asyncIORead(const AsyncIO::Request& request, const QueueHandle& handle,
                              AsyncIO::ReadCallback callback)
{
    IRunLoop* loop = runLoop();
    if (!loop) return false;
    // Two steps: the run loop calls the outer function, which only queues a task, and the user's
    // callback runs later on the chosen queue. The response is therefore captured by value, as the
    // reference may be gone by then. The write path works the same way.
    return loop->asyncRead(
        request,
        [this, handle, callback = std::move(callback)](const AsyncIO::ReadResponse& response) mutable
        {
            push(handle,
                 createTask([callback = std::move(callback), response] { callback(response); }, false, true));
        });
}

bool QueueMaster::asyncIOWrite(const AsyncIO::Request& request, const QueueHandle& handle,
                               AsyncIO::WriteCallback callback)
{
    IRunLoop* loop = runLoop();
    if (!loop) return false;
    return loop->asyncWrite(
        request,
        [this, handle, callback = std::move(callback)](const AsyncIO::WriteResponse& response) mutable
        {
            push(handle,
                 createTask([callback = std::move(callback), response] { callback(response); }, false, true));
        });
}

bool QueueMaster::runOneTaskOnCurrentThread()
{
    return threadManager && threadManager->runOneTaskOnCurrentThread();
}

bool QueueMaster::isMainThread() const
{
    return threadManager && threadManager->isMainThread();
}

bool QueueMaster::isPoolThread() const
{
    return threadManager && threadManager->isPoolThread();
}

int32 QueueMaster::liveThreadCount() const
{
    return threadManager ? threadManager->liveThreadCount() : 0;
}

bool QueueMaster::runTaskOnCallingThread()
{
    if (!threadManager) return false;
    Task* task = takeTask();
    if (!task) return false;
    if (TaskFunction completion = task->run()) completion();
    // Uncounted only after the function and its completion, so the task still counts as pending
    // while it runs. The pool is used again here, so the task must not lead to stopWorkers.
    threadManager->uncountPendingTasks(1);
    return true;
}

} // namespace Quelmarsh::Dispatcher::Detail
