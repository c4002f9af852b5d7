/*
 * Turns calls into tasks for the queue master and, for the synchronous ones, waits until they have
 * finished. The async calls hand their task over and return, while sync and apply leave references
 * to the caller's function and stack in their tasks and may return only after the completion has
 * signalled. Group calls reach the group through the handle's weak reference and do nothing to a
 * group that has gone. How a call waits depends on the calling thread and on whether the pool has
 * workers, because a thread that merely blocked could be the one that has to run the awaited task.
 */
#include "client/dispatch/dispatcher.h"

#include "client/dispatch/group.h"
#include "client/dispatch/notenoughmemory.h"
#include "client/dispatch/objectpool.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

constexpr int32 kSerialKind = 0;
constexpr uint32 kShutdownBand = 2;
constexpr Threading::Milliseconds kWorkerPollMs = 1;

std::unique_ptr<Threading::Semaphore> makeSemaphore()
{
    std::unique_ptr<Threading::Semaphore> semaphore = Threading::Semaphore::create(0);
    if (!semaphore) throw NotEnoughMemory();
    return semaphore;
}

} // namespace

Dispatcher::Dispatcher(std::string_view name, uint32 workerCount, uint32 overcommitCount)
    : queueMaster(name, workerCount, overcommitCount)
{
    setTaskPool(&processTaskPool());
    shutdownQueue = queueMaster.createQueue("ShutdownListenerQueue", kSerialKind, kShutdownBand);
}

Dispatcher::~Dispatcher()
{
    // shutdown() clears this handle, so an id that is still set means it has not run yet.
    if (shutdownQueue.queueId != 0) shutdown();
    queueMaster.stopWorkers();
}

void Dispatcher::async(const QueueHandle* queue, Function function)
{
    if (!queue) return;
    queueMaster.push(*queue, createTask(std::move(function), false, true));
}

void Dispatcher::asyncInGroup(const QueueHandle* queue, GroupHandle* group, Function function)
{
    if (!queue || !group) return;
    const std::shared_ptr<Group> target = group->group.lock();
    if (!target) return;
    Task* task = createTask(std::move(function), false, true);
    // Entered before the push: a worker could otherwise finish the task before the group has
    // counted it, and the group could look complete too early.
    target->enter(task);
    queueMaster.push(*queue, task);
}

void Dispatcher::sync(const QueueHandle* queue, const Function& function)
{
    syncImpl(queue, function, false);
}

void Dispatcher::asyncAfter(const QueueHandle* queue, uint32 delayMs, Function function)
{
    if (!queue) return;
    queueMaster.pushDelayedTask(*queue, delayMs, createTask(std::move(function), false, true));
}

void Dispatcher::asyncBarrier(const QueueHandle* queue, Function function)
{
    if (!queue) return;
    queueMaster.pushBarrier(*queue, createTask(std::move(function), true, true));
}

void Dispatcher::syncBarrier(const QueueHandle* queue, const Function& function)
{
    syncImpl(queue, function, true);
}

void Dispatcher::syncImpl(const QueueHandle* queue, const Function& function, bool barrier)
{
    if (!queue) return;
    // The main queue is run by the main thread, so queuing here and then blocking would wait for a
    // task that only this thread can run. The inline call overtakes tasks already waiting in the
    // main queue.
    if (queue->queueId == queueMaster.getMainQueue()->queueId && queueMaster.isMainThread())
    {
        function();
        return;
    }
    const std::unique_ptr<Threading::Semaphore> done = makeSemaphore();
    // Signalled by the completion, which also runs when the task is refused or
    // dropped: the caller never waits for a task that will not run.
    Task* task = createTask([&function] { function(); }, barrier, true);
    task->setCompletion([&done = *done] { done.signal(1); });
    if (barrier)
        queueMaster.pushBarrier(*queue, task);
    else
        queueMaster.push(*queue, task);
    // The task refers to `function` and `done` of this call, so nothing may return between the
    // push and this wait.
    waitFor(*done);
}

void Dispatcher::waitFor(Threading::Semaphore& done)
{
    if (queueMaster.hasWorkers())
    {
        done.wait(Threading::kWaitForever);
        return;
    }
    // Nobody else runs background tasks. Polled: the task may be held back behind
    // one that another waiting caller runs.
    bool ran = true;
    // After running a task the semaphore is checked without delay, as that task may have been the
    // awaited one. When none was ready, the wait lasts up to 1 ms before the next try.
    while (!done.wait(ran ? 0 : kWorkerPollMs))
        ran = queueMaster.runTaskOnCallingThread();
}

void Dispatcher::apply(const QueueHandle* queue, IApplyContextProvider* provider, uint64 count,
                       const ApplyFunction& function)
{
    if (!queue || count == 0) return;
    if (queue->queueId == queueMaster.getMainQueue()->queueId)
    {
        applyOnMainQueue(provider, count, function);
        return;
    }

    uint64 chunkSize = provider ? provider->getChunkSize() : 0;
    if (chunkSize == 0)
    {
        // Without a live worker there is nothing to divide by: one index per chunk.
        const uint64 twiceLive = 2 * static_cast<uint64>(std::max(queueMaster.liveThreadCount(), 0));
        // With 100 indices and 4 live threads, twiceLive is 8 and a chunk has 100 / 8 = 12
        // indices. With only 5 indices, 8 is not below 5 and each chunk has one.
        chunkSize = twiceLive != 0 && twiceLive < count ? count / twiceLive : 1;
    }
    // Rounds up: 100 indices in chunks of 12 give 99 / 12 + 1 = 9 chunks, the last covering 96 to
    // 99. The subtraction cannot wrap, because a count of 0 has returned above.
    const uint64 chunkCount = (count - 1) / chunkSize + 1;

    const std::unique_ptr<Threading::Semaphore> done = makeSemaphore();
    // Starts at the full number before the first push, so chunks that finish early cannot bring it
    // to 0 while others are still being queued.
    std::atomic<uint64> remaining{chunkCount};
    std::vector<Task*> chunks;
    chunks.reserve(chunkCount);
    for (uint64 chunk = 0; chunk < chunkCount; ++chunk)
    {
        const uint64 first = chunk * chunkSize;
        const uint64 end = std::min(first + chunkSize, count);
        // Asked for once per chunk, on the calling thread. A shorter last chunk still passes the
        // full chunkSize.
        std::shared_ptr<IApplyContext> context = provider ? provider->createApplyContext(chunkSize) : nullptr;
        // No release mark: the chunks stay this call's until it frees them, also those
        // a cancellation drops.
        Task* task = createTask(
            [&function, first, end, context = std::move(context)]
            {
                for (uint64 index = first; index < end; ++index)
                    function(index, context);
            },
            false, false);
        task->setCompletion(
            [&remaining, &done = *done]
            {
                // fetch_sub answers the value before the decrement, so exactly one chunk sees 1
                // and signals, whichever finishes last.
                if (remaining.fetch_sub(1) == 1) done.signal(1);
            });
        chunks.push_back(task);
    }
    queueMaster.pushTasks(*queue, chunks);

    // A pool thread that only waited would take a worker away from the chunks it is waiting for.
    // The loop also ends when there is nothing to run, even if other threads still have chunks in
    // progress.
    if (queueMaster.isPoolThread())
    {
        while (remaining.load() != 0 && queueMaster.runOneTaskOnCurrentThread())
        {
        }
    }
    // Needed even when `remaining` already reads 0: the last completion may be between its
    // decrement and its signal, and `done` must outlive that signal.
    waitFor(*done);
    for (Task* task : chunks)
    {
        task->discard();
        destroyTask(task);
    }
}

void Dispatcher::applyOnMainQueue(IApplyContextProvider* provider, uint64 count,
                                  const ApplyFunction& function)
{
    // One context serves the whole range, since a single task runs all indices in order. The loop
    // may hold it by reference because syncImpl returns only after the loop has run or been
    // dropped.
    const std::shared_ptr<IApplyContext> context = provider ? provider->createApplyContext(count) : nullptr;
    const Function loop = [&function, &context, count]
    {
        for (uint64 index = 0; index < count; ++index)
            function(index, context);
    };
    syncImpl(queueMaster.getMainQueue(), loop, false);
}

GroupHandle* Dispatcher::createGroup()
{
    return new GroupHandle{groups.create()};
}

void Dispatcher::releaseGroup(GroupHandle* group)
{
    if (!group) return;
    if (const std::shared_ptr<Group> target = group->group.lock()) target->release();
    delete group;
}

void Dispatcher::notifyGroup(GroupHandle* group, const QueueHandle* queue, Function function)
{
    if (!group || !queue) return;
    if (const std::shared_ptr<Group> target = group->group.lock())
        target->setFinalizerTask(queueMaster, *queue, std::move(function));
}

void Dispatcher::waitGroup(GroupHandle* group)
{
    if (!group) return;
    const std::shared_ptr<Group> target = group->group.lock();
    if (!target) return;
    if (queueMaster.isMainThread())
    {
        // Members of the group may be waiting in the main queue, which only this thread runs, so
        // waits of at most kPumpMs alternate with running that queue.
        while (!target->wait(kPumpMs))
        {
            processTaskPool().trim();
            queueMaster.runMainQueue(kPumpMs);
            if (!queueMaster.hasWorkers()) queueMaster.runTaskOnCallingThread();
        }
    }
    else if (queueMaster.isPoolThread())
    {
        // Starting at 0 lets a group that is already complete return without delay. After a task
        // has run the group is checked again at once, and after an empty try it is waited for up
        // to 1 ms.
        Threading::Milliseconds limit = 0;
        while (!target->wait(limit))
            limit = queueMaster.runOneTaskOnCurrentThread() ? 0 : kWorkerPollMs;
    }
    else if (!queueMaster.hasWorkers())
    {
        Threading::Milliseconds limit = 0;
        while (!target->wait(limit))
            limit = queueMaster.runTaskOnCallingThread() ? 0 : kWorkerPollMs;
    }
    else
    {
        // Again after a stale wake-up from an earlier wait that ran out.
        while (!target->wait(Threading::kWaitForever))
        {
        }
    }
}

QueueHandle* Dispatcher::createQueue(const char* name, int32 kind, uint32 band)
{
    const QueueHandle handle = queueMaster.createQueue(name ? name : "", kind, band);
    // An id of 0 means that no queue was made. Otherwise the caller gets its own heap copy of the
    // handle, which releaseQueue or cancelAndReleaseQueue deletes.
    return handle.queueId == 0 ? nullptr : new QueueHandle(handle);
}

// Compares addresses, not ids: the built-in handles belong to the queue master, and deleting one
// would free memory that did not come from createQueue.
bool Dispatcher::ownsHandle(const QueueHandle* queue) const
{
    if (queue == queueMaster.getMainQueue()) return true;
    for (uint32 band = 0; band < QueueMaster::kBandCount; ++band)
    {
        if (queue == queueMaster.getGlobalQueue(band)) return true;
    }
    return false;
}

void Dispatcher::releaseQueue(const QueueHandle* queue)
{
    if (!queue || ownsHandle(queue)) return;
    queueMaster.releaseQueue(*queue);
    delete queue;
}

bool Dispatcher::cancelTasks(const QueueHandle* queue)
{
    // Only -1 counts as failure; an answer of 0, with no task dropped, is still true.
    return queue && queueMaster.cancelTasks(*queue) != -1;
}

void Dispatcher::cancelAndReleaseQueue(const QueueHandle* queue)
{
    if (!queue || ownsHandle(queue)) return;
    queueMaster.cancelAndReleaseQueue(*queue);
    delete queue;
}

uint64 Dispatcher::createQueueContext(const QueueHandle* queue, std::shared_ptr<IQueueContextFactory> factory)
{
    return queue ? queueMaster.createQueueContext(*queue, std::move(factory)) : 0;
}

bool Dispatcher::releaseQueueContext(const QueueHandle* queue, uint64 key)
{
    return queue && queueMaster.releaseQueueContext(*queue, key);
}

std::shared_ptr<IQueueContext> Dispatcher::getQueueContext(uint64 key)
{
    return queueMaster.getQueueContext(key);
}

const QueueHandle* Dispatcher::getMainQueue()
{
    return queueMaster.getMainQueue();
}

const QueueHandle* Dispatcher::getGlobalQueue(uint32 band)
{
    return queueMaster.getGlobalQueue(band);
}

uint64 Dispatcher::addProcessExitMonitor(uint64 processId, const QueueHandle* queue, Function function)
{
    return queue ? queueMaster.addProcessExitMonitor(processId, *queue, std::move(function)) : 0;
}

bool Dispatcher::removeProcessExitMonitor(uint64 monitorId)
{
    return monitorId != 0 && queueMaster.removeProcessExitMonitor(monitorId);
}

AsyncIO::Channel::Data* Dispatcher::openIOChannel(const AsyncIO::Channel::Description& description)
{
    return queueMaster.openIOChannel(description);
}

bool Dispatcher::closeIOChannel(AsyncIO::Channel::Data* channel)
{
    return queueMaster.closeIOChannel(channel);
}

bool Dispatcher::asyncIORead(const AsyncIO::Request& request, const QueueHandle* queue,
                             AsyncIO::ReadCallback callback)
{
    return queue && queueMaster.asyncIORead(request, *queue, std::move(callback));
}

bool Dispatcher::asyncIOWrite(const AsyncIO::Request& request, const QueueHandle* queue,
                              AsyncIO::WriteCallback callback)
{
    return queue && queueMaster.asyncIOWrite(request, *queue, std::move(callback));
}

Function Dispatcher::pump()
{
    return [this] { runMainQueue(kPumpMs); };
}

void Dispatcher::registerShutdownListener(IShutdownListener* listener)
{
    syncImpl(
        &shutdownQueue, [this, listener] { shutdownListeners.push_back(listener); }, false);
}

void Dispatcher::unregisterShutdownListener(IShutdownListener* listener)
{
    bool removed = false;
    syncImpl(
        &shutdownQueue,
        [this, listener, &removed]
        {
            const auto found = std::find(shutdownListeners.begin(), shutdownListeners.end(), listener);
            if (found == shutdownListeners.end()) return;
            shutdownListeners.erase(found);
            removed = true;
        },
        false);
    // Called on the unregistering thread after the list task has finished, not inside it: a
    // listener that registers or unregisters another would otherwise wait for the serial queue it
    // is occupying. A listener that was not in the list is not called. Off the main thread the
    // function passed to it does nothing, because runMainQueue returns at once there.
    if (removed) listener->onDispatcherShutdown(pump());
}

bool Dispatcher::runMainQueue(uint32 maxMs)
{
    if (!queueMaster.isMainThread()) return false;
    processTaskPool().trim();
    return queueMaster.runMainQueue(maxMs);
}

void Dispatcher::shutdown()
{
    // The queue is serial, so this empty task runs only after the listener changes queued before
    // it. Without it, the cancellation below could drop a registration that is still waiting.
    syncImpl(
        &shutdownQueue, [] {}, false);
    queueMaster.cancelAndReleaseQueue(shutdownQueue);
    shutdownQueue = {};
    const Function pumpMainQueue = pump();
    // Read directly on this thread, which is possible because the queue that guarded the list has
    // been drained and released.
    for (auto listener = shutdownListeners.rbegin(); listener != shutdownListeners.rend(); ++listener)
        (*listener)->onDispatcherShutdown(pumpMainQueue);
    shutdownListeners.clear();
}

} // namespace Quelmarsh::Dispatcher::Detail
