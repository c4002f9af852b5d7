#pragma once

#include "base/ftypes.h"
#include "client/dispatch/irunloop.h"
#include "client/dispatch/task.h"
#include "client/dispatch/threadpoolbarrier.h"
#include "client/dispatch/threadstorage.h"
#include "system/threading/mutex.h"
#include "system/threading/thread.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Quelmarsh::Dispatcher::Detail
{

class ITaskProvider;
class Queue;

// The dispatcher's worker pool: a fixed group of workers, a reserve group of
// overcommit threads woken while every worker has been stuck on one task for
// longer than the busy threshold and band 0 still holds work, a manager thread
// that sleeps in the run loop and wakes the groups, and delayed work (timers),
// which runs on the manager thread under the recursive timer lock.
//
// Producers count a task (countPendingTask), hand it to the provider and call
// wakeIfRequested; that costs two atomic operations and at most one wake-up of the
// manager per cycle. The constructing thread is the dispatcher's main thread; pool
// threads and the main thread are told apart by a thread-local pool thread id
// (-2 for a thread the pool does not know, -1 for the main thread, pool threads
// count from 1). A group has at most 32 members, so larger counts are cut to 32.
// The owner calls stop before destroying the pool.
class ThreadManager
{
public:
    static constexpr uint64 kDefaultBusyThreshold = 100;
    static constexpr uint64 kDefaultLingerInterval = 1000;
    static constexpr uint64 kDefaultPollInterval = 50;
    static constexpr uint32 kMaxGroupSize = ThreadPoolBarrier::kMaxMembers;

    using Timer = Core::UniqueFunction<void()>;

    // The pool thread the caller is, and the queue of the task it runs.
    struct WorkerPosition
    {
        uint32 slot = 0;
        Queue* queue = nullptr;
    };

    // Starts no thread. A name gets a "." appended unless it ends with one.
    ThreadManager(std::string_view name, uint32 workerCount, uint32 overcommitCount);
    ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // 16-byte aligned; NotEnoughMemory when the system has none.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Makes the run loop, the workers and the manager thread; nothing when there
    // are no workers or the pool has a run loop already. Without a run loop the
    // pool has no thread and tasks wait uncalled.
    void start(ITaskProvider* provider);
    // Drains, then ends every pool thread and the manager; timers still left are
    // destroyed uncalled. Returns once every thread has ended.
    void stop();
    // Fires every timer at once on the calling thread and waits until the provider
    // is empty and every thread asleep, in at most five rounds; answers how many
    // timers were still pending after them (they are destroyed uncalled).
    int32 drain();

    // Runs the callable on the manager thread after the delay; equal deadlines run
    // in the order they were added. While stopping it is destroyed uncalled.
    void addTimer(uint64 delayMs, Timer callable);

    void countPendingTask() { pendingTasks.fetch_add(1); }
    void uncountPendingTasks(int32 count) { pendingTasks.fetch_sub(count); }
    // Wakes the manager if it asked for it and this call is the one that takes the
    // request back.
    void wakeIfRequested();

    // On a pool thread: runs one task there, as it would run at its gate; true when
    // one ran. Any other thread gets false.
    bool runOneTaskOnCurrentThread();
    bool isMainThread() const;
    bool isPoolThread() const;
    // A pool thread's slot and the queue of its task; {0, null} for other threads.
    WorkerPosition currentWorker() const;

    int32 liveThreadCount() const { return liveThreads.load(); }
    uint32 totalThreadCount() const { return workerCount + overcommitCount; }
    int32 pendingTaskCount() const { return pendingTasks.load(); }
    int32 pendingTimerCount() const { return pendingTimers.load(); }
    bool isOvercommitActive() const { return overcommitActive.load(); }
    const std::string& name() const { return poolName; }
    // The thread in a slot, or null; valid until stop.
    const ThreadStorage* threadStorage(uint32 slot) const;
    // The loop the manager sleeps in, for process exits and asynchronous IO; null
    // before start and after stop.
    IRunLoop* runLoop() const { return loop.get(); }

    uint64 busyThreshold() const { return busyThresholdMs.load(); }
    void setBusyThreshold(uint64 ms) { busyThresholdMs.store(ms); }
    uint64 lingerInterval() const { return lingerIntervalMs.load(); }
    void setLingerInterval(uint64 ms) { lingerIntervalMs.store(ms); }
    uint64 pollInterval() const { return pollIntervalMs.load(); }
    void setPollInterval(uint64 ms) { pollIntervalMs.store(ms); }

private:
    // Takes the first free slot and starts a thread there; null when no slot is free
    // or the thread cannot be made (the slot then stays taken, without a thread).
    ThreadStorage* createThreadStorage(ThreadPoolBarrier& barrier, std::string_view namePart);
    void runPoolThread(ThreadStorage& storage);
    void workerLoop(ThreadStorage& storage);
    bool runOneTask(ThreadStorage& storage);
    // The slot of the calling pool thread, or -1.
    int32 currentSlot() const;

    void managerLoop();
    bool allWorkersStuck(uint64 now) const;
    bool tryOvercommit(uint64 now);
    bool overcommitLingers(uint64 now) const;
    int64 timeoutForTimers(uint64 now);
    void fireDueTimers(uint64 now);
    // Calls every timer whatever its deadline; timers they add wait for the next call.
    void fireAllTimers();
    int32 dropTimers();
    // Stops both groups, joins their threads in slot order and forgets them.
    void endPoolThreads();

    const std::string poolName;
    std::atomic<int32> pendingTasks{0};
    std::atomic<int32> pendingTimers{0};
    std::atomic<int32> liveThreads{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> wakeRequested{true};
    const uint32 workerCount;
    const uint32 overcommitCount;
    // One per thread the pool may have: the pool thread id in it (-2: free) and its
    // storage (owned; null while free or when its thread could not be made). Written
    // by start, by the manager and by its exit; read by any thread.
    struct Slot
    {
        std::atomic<int32> id;
        std::atomic<ThreadStorage*> storage{nullptr};
    };
    std::unique_ptr<Slot[]> slots;
    ThreadPoolBarrier workerBarrier;
    ThreadPoolBarrier overcommitBarrier;
    std::multimap<uint64, Timer> timers; // guarded by timerLock
    std::atomic<bool> overcommitActive{false};
    std::atomic<uint64> busyThresholdMs{kDefaultBusyThreshold};
    std::atomic<uint64> lingerIntervalMs{kDefaultLingerInterval};
    std::atomic<uint64> pollIntervalMs{kDefaultPollInterval};
    ITaskProvider* provider = nullptr;
    std::unique_ptr<Threading::Thread> managerThread;
    std::unique_ptr<Threading::Mutex> timerLock;
    std::unique_ptr<IRunLoop> loop;
};

} // namespace Quelmarsh::Dispatcher::Detail
