/*
 * Runs tasks from a provider on two groups of threads that sleep at barriers, while a manager
 * thread decides when to wake them. Producers count a task and wake the run loop; the manager then
 * fires due timers, opens a barrier and picks how long to sleep next. Each pool thread takes tasks
 * until none is left and goes back to its barrier. The manager alone adds overcommit threads once
 * start has launched it, and it also ends all pool threads on its way out, so stop only has to
 * flag, wake and join it.
 */
#include "client/dispatch/threadmanager.h"

#include "base/timerclock.h"
#include "client/dispatch/itaskprovider.h"
#include "client/dispatch/kqueuerunloop.h"
#include "client/dispatch/notenoughmemory.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

constexpr int32 kFreeSlot = -2;
constexpr int32 kMainThread = -1;
// Bounds drain when timers keep adding timers. One that re-adds itself with a long delay fires
// once per round, five times in all, and the copy left over is dropped and reported as 1.
constexpr int kDrainRounds = 5;
constexpr Threading::Milliseconds kDrainPause = 10;

// The pool thread id of the calling thread: -2 until a pool marks it.
thread_local int32 poolThreadId = kFreeSlot;
// Shared by all pools, so an id is not handed out twice and a thread of one pool finds no slot in
// another.
std::atomic<int32> lastPoolThreadId{0};

std::string poolNameFrom(std::string_view name)
{
    std::string result(name);
    // The empty check must come first, as back() needs a character. "net" becomes "net.", "net."
    // stays as it is, and "" becomes ".".
    if (result.empty() || result.back() != '.') result += '.';
    return result;
}

uint32 cutToGroupSize(uint32 count)
{
    return std::min(count, ThreadManager::kMaxGroupSize);
}

} // namespace

// Members are initialised in declaration order, so both counts are already cut when
// totalThreadCount sizes the slot array.
ThreadManager::ThreadManager(std::string_view name, uint32 workerCount, uint32 overcommitCount)
    : poolName(poolNameFrom(name)), workerCount(cutToGroupSize(workerCount)),
      overcommitCount(cutToGroupSize(overcommitCount)), slots(std::make_unique<Slot[]>(totalThreadCount())),
      timerLock(Threading::Mutex::create())
{
    if (!timerLock) throw NotEnoughMemory();
    for (uint32 slot = 0; slot < totalThreadCount(); ++slot)
        slots[slot].id.store(kFreeSlot);
    poolThreadId = kMainThread;
}

ThreadManager::~ThreadManager()
{
    // Threads left running would use this object after it is gone.
    if (loop) stop();
}

void* ThreadManager::operator new(size_t size)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes become (40 + 15) /
    // 16 * 16 = 48.
    void* block = std::aligned_alloc(16, (size + 15) / 16 * 16);
    if (!block) throw NotEnoughMemory();
    return block;
}

void ThreadManager::operator delete(void* block)
{
    std::free(block);
}

void ThreadManager::start(ITaskProvider* taskProvider)
{
    if (workerCount == 0 || loop) return;
    loop = KQueueRunLoop::create();
    if (!loop) return;
    workerBarrier.reset();
    overcommitBarrier.reset();
    stopping.store(false);
    // Must be set before the manager starts, since the first wake sends workers to the provider.
    provider = taskProvider;
    for (uint32 slot = 0; slot < totalThreadCount(); ++slot)
        slots[slot].id.store(kFreeSlot);
    // With every slot free, the workers get slots 0 to workerCount - 1. allWorkersStuck and the
    // overcommit loops rely on this split.
    for (uint32 worker = 0; worker < workerCount; ++worker)
        createThreadStorage(workerBarrier, "");

    const std::string managerName = poolName + "manager";
    managerThread =
        Threading::Thread::create(managerName.data(), managerName.size(), [this] { managerLoop(); });
    if (!managerThread)
    {
        // Nobody would ever wake or stop the workers: the pool runs without threads.
        endPoolThreads();
        loop.reset();
        return;
    }
    managerThread->setPriority(0);
    managerThread->start();
}

ThreadStorage* ThreadManager::createThreadStorage(ThreadPoolBarrier& barrier, std::string_view namePart)
{
    uint32 slot = 0;
    while (slot < totalThreadCount() && slots[slot].id.load() != kFreeSlot)
        ++slot;
    if (slot == totalThreadCount()) return nullptr;
    const int32 id = lastPoolThreadId.fetch_add(1) + 1;
    slots[slot].id.store(id);

    auto storage = std::make_unique<ThreadStorage>();
    storage->barrier = &barrier;
    storage->name = poolName;
    // The slot number ends the name. A pool "net" with four workers has "net.0" to "net.3", and
    // its first overcommit thread is "net.overcommit.4".
    storage->name.append(namePart).append(std::to_string(slot));
    storage->id = id;
    storage->memberBit = barrier.join();
    ThreadStorage& own = *storage;
    own.thread =
        Threading::Thread::create(own.name.data(), own.name.size(), [this, &own] { runPoolThread(own); });
    if (!own.thread) return nullptr;
    own.thread->setAffinity(slot);
    own.thread->setPriority(0);
    // Published before the thread starts, so that a task asking for its own position finds the
    // storage. From here the slot owns it, until endPoolThreads deletes it.
    slots[slot].storage.store(storage.release());
    own.thread->start();
    return &own;
}

void ThreadManager::runPoolThread(ThreadStorage& storage)
{
    liveThreads.fetch_add(1);
    poolThreadId = storage.id;
    workerLoop(storage);
    liveThreads.fetch_sub(1);
}

void ThreadManager::workerLoop(ThreadStorage& storage)
{
    ThreadPoolBarrier& barrier = *storage.barrier;
    for (;;)
    {
        if (!barrier.fallAsleep(storage.memberBit)) return;
        barrier.waitForWake();
        if (!barrier.wakeUp(storage.memberBit)) return;
        // Goes round once more instead of returning, because fallAsleep clears the member's bit
        // before it reports the stop. A plain return would leave the thread counted as awake.
        if (barrier.isStopped()) continue;
        while (runOneTask(storage) && !barrier.isStopped())
        {
        }
    }
}

bool ThreadManager::runOneTask(ThreadStorage& storage)
{
    // Tasks still queued when the pool stops are left with the provider.
    if (stopping.load()) return false;
    Task* task = provider->takeTask();
    if (!task) return false;

    // A task run from inside another task keeps the outer task's start.
    const bool startsBusy = storage.busySince.load() == 0;
    if (startsBusy) storage.busySince.store(getSystemTimeMs());
    // Read before the run, so that the task is not touched once it has run.
    const bool barrier = task->barrier;
    Queue* const outerQueue = storage.currentQueue.exchange(task->queue);
    // The completion runs while the task's queue is still current and before the task is
    // uncounted, so a pending count of 0 means that completions have finished too.
    if (TaskFunction completion = task->run()) completion();
    storage.currentQueue.store(outerQueue);
    pendingTasks.fetch_sub(1);
    if (startsBusy) storage.busySince.store(0);
    // Work held back behind the barrier may start now: let the manager look again.
    if (barrier) wakeIfRequested();
    return true;
}

void ThreadManager::wakeIfRequested()
{
    bool requested = true;
    // The plain read spares the usual case an atomic write. When several producers see the
    // request, the exchange lets just one of them wake the loop.
    if (wakeRequested.load() && wakeRequested.compare_exchange_strong(requested, false) && loop) loop->wake();
}

int32 ThreadManager::currentSlot() const
{
    const int32 id = poolThreadId;
    if (id < 0) return -1;
    // An id from another pool matches no slot here, so that pool's threads are treated as
    // strangers.
    for (uint32 slot = 0; slot < totalThreadCount(); ++slot)
    {
        if (slots[slot].id.load() == id) return static_cast<int32>(slot);
    }
    return -1;
}

bool ThreadManager::runOneTaskOnCurrentThread()
{
    const int32 slot = currentSlot();
    if (slot < 0) return false;
    ThreadStorage* storage = slots[slot].storage.load();
    // Called from inside a task, this nests: runOneTask puts back the outer queue and leaves
    // busySince alone.
    return storage && runOneTask(*storage);
}

bool ThreadManager::isMainThread() const
{
    return poolThreadId == kMainThread;
}

bool ThreadManager::isPoolThread() const
{
    return currentSlot() >= 0;
}

ThreadManager::WorkerPosition ThreadManager::currentWorker() const
{
    const int32 slot = currentSlot();
    if (slot < 0) return {};
    const ThreadStorage* storage = slots[slot].storage.load();
    return {static_cast<uint32>(slot), storage ? storage->currentQueue.load() : nullptr};
}

const ThreadStorage* ThreadManager::threadStorage(uint32 slot) const
{
    return slot < totalThreadCount() ? slots[slot].storage.load() : nullptr;
}

void ThreadManager::managerLoop()
{
    int64 timeout = Threading::kWaitForever;
    while (!stopping.load())
    {
        wakeRequested.store(true);
        const int32 result = loop->run(timeout);
        if (stopping.load()) break;
        wakeRequested.store(false);
        const uint64 now = getSystemTimeMs();

        if (pendingTimers.load() != 0)
        {
            const Threading::MutexGuard guard(*timerLock);
            fireDueTimers(now);
        }
        const ThreadPoolBarrier::Awake workers = workerBarrier.awake();
        const ThreadPoolBarrier::Awake overcommit = overcommitBarrier.awake();
        // Only a sleep that ran its full time with all workers awake hints at stuck ones. An
        // overcommit group without members reports none awake, so this also lets the first
        // overcommit thread be made.
        if (result == kRunTimedOut && workers == ThreadPoolBarrier::kAllAwake &&
            overcommit != ThreadPoolBarrier::kAllAwake && tryOvercommit(now))
        {
            timeout = static_cast<int64>(lingerInterval());
            continue;
        }
        // Overcommit stays active while a recent wake lingers or the workers are still stuck;
        // until then each wake of the workers wakes the overcommit group too.
        if (overcommitActive.load() && !overcommitLingers(now) && !allWorkersStuck(now))
            overcommitActive.store(false);
        if (workers == ThreadPoolBarrier::kAllAwake)
        {
            // Pushes made until the next cycle need not cut the poll short.
            timeout = static_cast<int64>(pollInterval());
            continue;
        }

        // Must come before the count is read. A producer counts its task first and looks at the
        // request afterwards, so either the manager sees the task or the producer sees the
        // request; in the other order both could miss.
        wakeRequested.store(true);
        if (pendingTasks.load() != 0)
        {
            workerBarrier.wake();
            if (overcommitActive.load()) overcommitBarrier.wake();
            timeout = static_cast<int64>(pollInterval());
        }
        else if (pendingTimers.load() == 0)
            timeout = workers == ThreadPoolBarrier::kNoneAwake ? Threading::kWaitForever
                                                               : static_cast<int64>(lingerInterval());
        else
            timeout = timeoutForTimers(now);
    }
    // Nothing may wake the loop any more: it goes with the pool's stop.
    wakeRequested.store(false);
    // Done on the manager thread because it is the one that adds overcommit threads: none can
    // appear while the slots are being emptied.
    endPoolThreads();
    const Threading::MutexGuard guard(*timerLock);
    dropTimers();
}

bool ThreadManager::allWorkersStuck(uint64 now) const
{
    const uint64 threshold = busyThreshold();
    for (uint32 slot = 0; slot < workerCount; ++slot)
    {
        const ThreadStorage* storage = slots[slot].storage.load();
        if (!storage) return false;
        const uint64 since = storage->busySince.load();
        // 0 means idle. With a threshold of 100, a worker busy since 1000 is not stuck at 1100 but
        // is at 1101, and one worker below the limit is enough to answer false.
        if (since == 0 || since + threshold >= now) return false;
    }
    return true;
}

bool ThreadManager::tryOvercommit(uint64 now)
{
    if (!allWorkersStuck(now) || !provider->hasFirstBandTasks()) return false;
    overcommitActive.store(true);
    // Adds at most one thread per call. With 4 workers and 2 overcommit threads allowed, 4 live
    // threads lead to a fifth, a later call to a sixth, and then no more.
    const int32 live = liveThreads.load();
    if (live != 0 && static_cast<uint32>(live) < totalThreadCount())
        createThreadStorage(overcommitBarrier, "overcommit.");
    // Every overcommit thread counts as woken now, also one that was made a moment
    // ago and has not counted itself live yet.
    for (uint32 slot = workerCount; slot < totalThreadCount(); ++slot)
    {
        if (ThreadStorage* storage = slots[slot].storage.load()) storage->lastWake.store(now);
    }
    overcommitBarrier.wake();
    return true;
}

bool ThreadManager::overcommitLingers(uint64 now) const
{
    const uint64 linger = lingerInterval();
    for (uint32 slot = workerCount; slot < totalThreadCount(); ++slot)
    {
        const ThreadStorage* storage = slots[slot].storage.load();
        // With a linger of 1000, a thread woken at 5000 still lingers at 5999 and no longer at
        // 6000.
        if (storage && storage->lastWake.load() + linger > now) return true;
    }
    return false;
}

int64 ThreadManager::timeoutForTimers(uint64 now)
{
    const Threading::MutexGuard guard(*timerLock);
    // Fired meanwhile (by a drain).
    if (timers.empty()) return static_cast<int64>(lingerInterval());
    const uint64 deadline = timers.begin()->first;
    const uint64 poll = pollInterval();
    // With now at 1000 and a poll of 50, a deadline of 1030 gives 30, while 1200 gives 50, and so
    // does one that has passed.
    return static_cast<int64>(deadline > now ? std::min(deadline - now, poll) : poll);
}

void ThreadManager::addTimer(uint64 delayMs, Timer callable)
{
    // Under the lock, so that stop cannot take the run loop away between the check
    // and the wake.
    const Threading::MutexGuard guard(*timerLock);
    if (stopping.load()) return;
    timers.emplace(getSystemTimeMs() + delayMs, std::move(callable));
    pendingTimers.fetch_add(1);
    // The manager may be asleep with a timeout chosen before this timer existed; the wake makes it
    // choose again.
    if (loop) loop->wake();
}

void ThreadManager::fireDueTimers(uint64 now)
{
    // Taken out first: timers that these add wait for the next cycle, even with a
    // deadline that has passed already.
    const auto end = timers.upper_bound(now);
    std::vector<Timer> due;
    for (auto entry = timers.begin(); entry != end; ++entry)
        due.push_back(std::move(entry->second));
    timers.erase(timers.begin(), end);
    for (Timer& timer : due)
    {
        timer();
        pendingTimers.fetch_sub(1);
    }
}

void ThreadManager::fireAllTimers()
{
    const Threading::MutexGuard guard(*timerLock);
    std::multimap<uint64, Timer> all;
    all.swap(timers);
    // Reset before the calls, so that timers added by them are counted from zero.
    pendingTimers.store(0);
    for (auto& [deadline, timer] : all)
        timer();
}

int32 ThreadManager::dropTimers()
{
    // Out of the table before the callables go, in case one adds a timer as it goes.
    std::multimap<uint64, Timer> dropped;
    dropped.swap(timers);
    pendingTimers.store(0);
    return static_cast<int32>(dropped.size());
}

int32 ThreadManager::drain()
{
    for (int round = 0; round < kDrainRounds; ++round)
    {
        fireAllTimers();
        // Without a run loop no thread takes the tasks: nothing to wait for.
        if (loop)
        {
            // Must not be reached on a pool thread: its own bit stays set while it waits, so the
            // wait below would not end.
            while (provider->hasTasks())
            {
                loop->wake();
                Threading::sleep(kDrainPause);
            }
            while (workerBarrier.anyAwake() || overcommitBarrier.anyAwake())
                Threading::sleep(kDrainPause);
        }
        if (pendingTimers.load() == 0) return 0;
    }
    const Threading::MutexGuard guard(*timerLock);
    return dropTimers();
}

void ThreadManager::stop()
{
    drain();
    // Set before the wake, so that the manager finds the flag as soon as its sleep ends.
    stopping.store(true);
    if (!loop) return;
    loop->wake();
    if (managerThread)
    {
        managerThread->join();
        managerThread.reset();
    }
    {
        // A timer added just before stopping has finished waking the loop.
        const Threading::MutexGuard guard(*timerLock);
    }
    loop.reset();
}

void ThreadManager::endPoolThreads()
{
    workerBarrier.stop();
    overcommitBarrier.stop();
    // All threads are joined before the first storage is deleted, since a running thread may still
    // read another slot through threadStorage.
    for (uint32 slot = 0; slot < totalThreadCount(); ++slot)
    {
        if (ThreadStorage* storage = slots[slot].storage.load()) storage->thread->join();
    }
    for (uint32 slot = 0; slot < totalThreadCount(); ++slot)
    {
        delete slots[slot].storage.exchange(nullptr);
        slots[slot].id.store(kFreeSlot);
    }
}

} // namespace Quelmarsh::Dispatcher::Detail
