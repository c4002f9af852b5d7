#pragma once

#include "base/ftypes.h"
#include "client/dispatch/asyncio.h"
#include "client/dispatch/backgroundqueue.h"
#include "client/dispatch/itaskprovider.h"
#include "client/dispatch/queuecontext.h"
#include "client/dispatch/queuehandle.h"
#include "client/dispatch/serialqueue.h"
#include "client/dispatch/task.h"
#include "client/dispatch/threadmanager.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{

// Owns every queue and thread of a dispatcher: the main queue "QLMH Main", bands 0,
// 1 and 2 and the worker pool with its run loop. It resolves handles (a handle whose
// queue id is the main queue's addresses the main queue whatever its band id; any
// other reaches the band whose id is its band id), keeps the pool's pending count in
// step with what it pushes and cancels, and serves the pool band 0 first, then 1,
// then 2. The main queue is never woken: it runs only when its owner pumps it.
//
// A task that cannot be queued (unknown band, a queue the band refuses, a barrier
// for the main or a global queue, a delayed task whose queue closed or whose timer
// never fires), and one that a cancellation drops, is discarded: its completion
// runs, its function does not, it is freed when it has the release mark and it
// leaves its group. No lock of its own.
class QueueMaster final : public ITaskProvider
{
public:
    static constexpr uint32 kBandCount = 3;

    // Queues first (main, then bands 0 to 2), then the pool is started.
    QueueMaster(std::string_view name, uint32 workerCount, uint32 overcommitCount);
    // Stops the workers, discards what waits in the main queue, then drops the bands
    // (2, 1, 0) and the main queue.
    ~QueueMaster() override;
    QueueMaster(const QueueMaster&) = delete;
    QueueMaster& operator=(const QueueMaster&) = delete;

    // Drains and ends the pool; afterwards only destruction follows.
    void stopWorkers();

    // {0, 0} for a band index past 2.
    QueueHandle createQueue(std::string_view name, int32 kind, uint32 bandIndex);
    void releaseQueue(const QueueHandle& handle);
    void cancelAndReleaseQueue(const QueueHandle& handle);
    // How many waiting tasks were dropped; -1 for an unknown band.
    int32 cancelTasks(const QueueHandle& handle);
    // A new key, or 0 when the band is unknown (no key used) or the band refuses the
    // queue (the key is used up).
    uint64 createQueueContext(const QueueHandle& handle, std::shared_ptr<IQueueContextFactory> factory);
    bool releaseQueueContext(const QueueHandle& handle, uint64 key);
    // The context of the queue whose task runs on the calling pool thread; null
    // anywhere else.
    std::shared_ptr<IQueueContext> getQueueContext(uint64 key) const;
    const QueueHandle* getMainQueue() const { return &mainHandle; }
    // Null for a band index past 2.
    const QueueHandle* getGlobalQueue(uint32 bandIndex) const;

    // Each answers whether the task was queued; a refused task is discarded.
    bool push(const QueueHandle& handle, Task* task);
    // Counts and queues the tasks in order and wakes the pool once after the last.
    void pushTasks(const QueueHandle& handle, const std::vector<Task*>& tasks);
    bool pushBarrier(const QueueHandle& handle, Task* task);
    // Pushes the task when the delay has run out, on the manager thread.
    void pushDelayedTask(const QueueHandle& handle, uint64 delayMs, Task* task);

    // Runs main-queue tasks until none is left or maxMs have passed; at least one when
    // one waits. True when one ran. Callers call it on the main thread only.
    bool runMainQueue(uint64 maxMs);

    bool hasTasks() override;
    bool hasFirstBandTasks() override;
    Task* takeTask() override;

    // Refused (0, false, null) while the pool has no run loop. The handle is copied:
    // the callable becomes a task of that queue when the event arrives.
    uint64 addProcessExitMonitor(uint64 processId, const QueueHandle& handle, TaskFunction callable);
    bool removeProcessExitMonitor(uint64 monitorId);
    AsyncIO::Channel::Data* openIOChannel(const AsyncIO::Channel::Description& description);
    bool closeIOChannel(AsyncIO::Channel::Data* channel);
    bool asyncIORead(const AsyncIO::Request& request, const QueueHandle& handle,
                     AsyncIO::ReadCallback callback);
    bool asyncIOWrite(const AsyncIO::Request& request, const QueueHandle& handle,
                      AsyncIO::WriteCallback callback);

    bool runOneTaskOnCurrentThread();
    bool isMainThread() const;
    bool isPoolThread() const;
    int32 liveThreadCount() const;
    // The pool has worker threads at all; without them background tasks run only
    // where a waiting caller runs them (runTaskOnCallingThread).
    bool hasWorkers() const { return workersMade; }
    // Takes the next background task and runs it, with its completion, on the calling
    // thread; false when none was ready.
    bool runTaskOnCallingThread();

    // Null after stopWorkers.
    ThreadManager* pool() const { return threadManager.get(); }
    const BackgroundQueue& band(uint32 index) const { return bands[index]; }
    const SerialQueue& mainSerialQueue() const { return mainQueue; }

private:
    // Null for a handle without a band (the main queue has none), and for every
    // handle once the workers have stopped: teardown discards what still waits, and a
    // group finalizer queued meanwhile must not reach a band already destroyed.
    BackgroundQueue* findBand(const QueueHandle& handle);
    bool addressesMainQueue(const QueueHandle& handle) const { return handle.queueId == mainQueue.id(); }
    // Counts, hands the task to the band and wakes the pool; a refused task is
    // taken off the count again and discarded.
    bool pushToBand(BackgroundQueue& band, uint64 queueId, Task* task);
    // Counts one more task and lets the band push its queue's final task.
    void finishRelease(BackgroundQueue::Release release);
    IRunLoop* runLoop() const;

    SerialQueue mainQueue;
    std::unique_ptr<ThreadManager> threadManager;
    BackgroundQueue bands[kBandCount];
    QueueHandle mainHandle;
    QueueHandle globalHandles[kBandCount];
    std::atomic<uint64> contextKeyCounter{0};
    bool workersMade = false;
};

} // namespace Quelmarsh::Dispatcher::Detail
