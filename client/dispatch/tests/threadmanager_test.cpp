#include "client/dispatch/threadmanager.h"

#include "base/timerclock.h"
#include "client/dispatch/backgroundqueue.h"
#include "client/dispatch/tests/bandprovider.h"
#include "client/dispatch/tests/taskharness.h"

#include "client/dispatch/tests/threadnames_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::BandProvider;
using Testing::waitUntil;

using Testing::kTenMinutes;

std::string currentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A value written by one thread and read by another.
template <class T>
class Shared
{
public:
    void set(T newValue)
    {
        std::lock_guard guard(mutex);
        value = std::move(newValue);
    }
    T get() const
    {
        std::lock_guard guard(mutex);
        return value;
    }

private:
    mutable std::mutex mutex;
    T value{};
};

TEST(ThreadManager, AppendsADotToThePoolName)
{
    const struct
    {
        const char* given;
        const char* name;
    } cases[] = {{"test", "test."}, {"x.", "x."}, {"", "."}};
    for (const auto& c : cases)
        EXPECT_EQ(ThreadManager(c.given, 1, 0).name(), c.name);
}

TEST(ThreadManager, RunsATaskPushedIntoTheIdlePoolOnItsWorker)
{
    BandProvider bands;
    ThreadManager pool("test", 1, 0);
    pool.start(&bands);
    ASSERT_NE(pool.threadStorage(0), nullptr);
    EXPECT_EQ(pool.threadStorage(0)->name, "test.0");
    ASSERT_TRUE(waitUntil([&] { return pool.liveThreadCount() == 1; }));

    Shared<std::string> taskThread;
    std::atomic<bool> poolThread{false};
    std::atomic<bool> mainThread{true};
    std::atomic<bool> ran{false};
    bands.push(pool, 0,
               [&]
               {
                   taskThread.set(currentThreadName());
                   poolThread.store(pool.isPoolThread());
                   mainThread.store(pool.isMainThread());
                   ran.store(true);
               });
    ASSERT_TRUE(waitUntil([&] { return ran.load() && pool.pendingTaskCount() == 0; }));
    EXPECT_EQ(taskThread.get(), "test.0");
    EXPECT_TRUE(poolThread.load());
    EXPECT_FALSE(mainThread.load());

    // Timers run on the manager thread.
    Shared<std::string> timerThread;
    std::atomic<bool> fired{false};
    pool.addTimer(0,
                  [&]
                  {
                      timerThread.set(currentThreadName());
                      fired.store(true);
                  });
    ASSERT_TRUE(waitUntil([&] { return fired.load(); }));
    EXPECT_EQ(timerThread.get(), "test.manager");
    pool.stop();
}

TEST(ThreadManager, OnlyTheConstructingThreadIsMainAndItRunsNoPoolTask)
{
    BandProvider bands;
    ThreadManager pool("main", 1, 0);
    EXPECT_TRUE(pool.isMainThread());
    EXPECT_FALSE(pool.isPoolThread());

    std::atomic<bool> ran{false};
    bands.push(pool, 0, [&] { ran.store(true); });
    EXPECT_FALSE(pool.runOneTaskOnCurrentThread());
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(bands.bands[0].pendingCount(), 1);
    EXPECT_EQ(pool.currentWorker().queue, nullptr);

    bool otherIsMain = true;
    bool otherRan = true;
    std::thread other(
        [&]
        {
            otherIsMain = pool.isMainThread();
            otherRan = pool.runOneTaskOnCurrentThread();
        });
    other.join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_FALSE(otherRan);
}

// A task that waits for another task runs it meanwhile on its own thread: the
// inner task sees its own queue, and the outer task keeps its queue and start time.
TEST(ThreadManager, APoolThreadRunsATaskFromInsideAnother)
{
    BandProvider bands;
    ThreadManager pool("nest", 1, 0);
    pool.start(&bands);
    BackgroundQueue& band = bands.bands[1];
    const std::shared_ptr<Queue> outerQueue = band.findQueue(band.createQueue("outer", 0));
    const std::shared_ptr<Queue> innerQueue = band.findQueue(band.createQueue("inner", 0));

    std::atomic<bool> done{false};
    std::atomic<bool> innerRan{false};
    Shared<std::vector<std::string>> failures;
    auto check = [&](bool holds, const char* what)
    {
        if (!holds)
        {
            auto all = failures.get();
            all.push_back(what);
            failures.set(all);
        }
    };
    bands.push(
        pool, 1,
        [&]
        {
            const uint64 started = pool.threadStorage(0)->busySince.load();
            check(pool.currentWorker().queue == outerQueue.get(), "outer queue before");
            bands.push(
                pool, 1,
                [&]
                {
                    check(pool.currentWorker().queue == innerQueue.get(), "inner queue");
                    check(pool.threadStorage(0)->busySince.load() == started, "start time kept");
                    innerRan.store(true);
                },
                innerQueue->id());
            check(pool.runOneTaskOnCurrentThread(), "inner task ran");
            check(innerRan.load(), "inner task ran here");
            check(pool.currentWorker().queue == outerQueue.get(), "outer queue after");
            check(pool.currentWorker().slot == 0, "slot");
            done.store(true);
        },
        outerQueue->id());
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    pool.stop();
    EXPECT_TRUE(failures.get().empty()) << failures.get().front();
    EXPECT_EQ(pool.pendingTaskCount(), 0);
}

TEST(ThreadManager, TimersOfEqualDelayFireInTheOrderAdded)
{
    BandProvider bands;
    ThreadManager pool("timers", 1, 0);
    pool.start(&bands);
    constexpr int kTimers = 100;
    Shared<std::vector<int>> order;
    std::atomic<int> fired{0};
    // Added in a tight loop, many share one deadline.
    for (int i = 0; i < kTimers; ++i)
        pool.addTimer(20,
                      [&, i]
                      {
                          auto all = order.get();
                          all.push_back(i);
                          order.set(all);
                          fired.fetch_add(1);
                      });
    ASSERT_TRUE(waitUntil([&] { return fired.load() == kTimers; }));
    const std::vector<int> seen = order.get();
    for (int i = 0; i < kTimers; ++i)
        ASSERT_EQ(seen[i], i);

    // A timer may add timers (the timer lock is recursive); delay 0 needs no poll.
    std::atomic<bool> innerFired{false};
    pool.addTimer(0, [&] { pool.addTimer(0, [&] { innerFired.store(true); }); });
    ASSERT_TRUE(waitUntil([&] { return innerFired.load(); }));
    EXPECT_EQ(pool.pendingTimerCount(), 0);
    pool.stop();
}

TEST(ThreadManager, DrainFiresEveryTimerAtOnceOnTheCallingThread)
{
    BandProvider bands;
    ThreadManager pool("drain", 1, 0);
    pool.start(&bands);
    std::thread::id firedOn;
    pool.addTimer(kTenMinutes, [&] { firedOn = std::this_thread::get_id(); });
    EXPECT_EQ(pool.pendingTimerCount(), 1);
    EXPECT_EQ(pool.drain(), 0);
    EXPECT_EQ(firedOn, std::this_thread::get_id());
    EXPECT_EQ(pool.pendingTimerCount(), 0);
    pool.stop();
}

// A timer that adds itself again whenever it fires keeps a drain busy for five rounds;
// then the one left is destroyed uncalled.
TEST(ThreadManager, DrainGivesUpOnTimersAfterFiveRounds)
{
    ThreadManager pool("rounds", 1, 0);
    int calls = 0;
    const auto token = std::make_shared<int>(0);
    struct Again
    {
        ThreadManager* pool;
        int* calls;
        std::shared_ptr<int> token;
        void operator()()
        {
            ++*calls;
            pool->addTimer(kTenMinutes, Again{pool, calls, token});
        }
    };
    pool.addTimer(kTenMinutes, Again{&pool, &calls, token});
    EXPECT_EQ(pool.drain(), 1);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(pool.pendingTimerCount(), 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(ThreadManager, StopEndsEveryThreadAndRefusesLaterTimers)
{
    BandProvider bands;
    ThreadManager pool("stop", 2, 1);
    pool.start(&bands);
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i)
        bands.push(pool, i % 3,
                   [&]
                   {
                       Threading::sleep(20);
                       ran.fetch_add(1);
                   });
    pool.stop();
    // The drain let the tasks run; every pool thread has ended.
    EXPECT_EQ(ran.load(), 4);
    EXPECT_EQ(pool.liveThreadCount(), 0);
    EXPECT_EQ(pool.threadStorage(0), nullptr);
    EXPECT_EQ(pool.runLoop(), nullptr);

    const auto token = std::make_shared<int>(0);
    bool called = false;
    pool.addTimer(0, [&called, token] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(pool.pendingTimerCount(), 0);
}

TEST(ThreadManager, CutsGroupsToThirtyTwoMembers)
{
    BandProvider bands;
    ThreadManager pool("wide", 40, 40);
    EXPECT_EQ(pool.totalThreadCount(), 64u);
    pool.start(&bands);
    ASSERT_TRUE(waitUntil([&] { return pool.liveThreadCount() == 32; }));
    EXPECT_EQ(pool.threadStorage(31)->name, "wide.31");
    EXPECT_EQ(pool.threadStorage(32), nullptr);

    // All 32 are woken: tasks that wait for each other finish only if each has a thread.
    constexpr int kWorkers = 32;
    std::atomic<int> running{0};
    std::atomic<int> metAll{0};
    for (int i = 0; i < kWorkers; ++i)
        bands.push(pool, 2,
                   [&]
                   {
                       running.fetch_add(1);
                       if (waitUntil([&] { return running.load() == kWorkers; })) metAll.fetch_add(1);
                   });
    ASSERT_TRUE(waitUntil([&] { return metAll.load() == kWorkers; }));
    pool.stop();
    EXPECT_EQ(pool.liveThreadCount(), 0);
}

// Many producers, barriers among the tasks, every band: each task runs once and the
// pending count comes back to zero.
TEST(ThreadManager, RunsEveryTaskOfManyProducersOnce)
{
    constexpr int kPerProducer = 3000;
    BandProvider bands;
    ThreadManager pool("busy", 4, 0);
    pool.setPollInterval(5);
    pool.start(&bands);
    const uint64 withBarriers = bands.bands[1].createQueue("barriers", BackgroundQueue::kConcurrentKind);
    const uint64 serial = bands.bands[2].createQueue("serial", 0);
    std::atomic<int> ran{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                {
                    auto count = [&ran] { ran.fetch_add(1); };
                    switch ((p + i) % 3)
                    {
                    case 0:
                        bands.push(pool, 0, count);
                        break;
                    case 1:
                        bands.push(pool, 1, count, withBarriers, i % 10 == 0);
                        break;
                    default:
                        bands.push(pool, 2, count, serial);
                        break;
                    }
                }
            });
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 3 * kPerProducer && pool.pendingTaskCount() == 0; }));
    pool.stop();
    EXPECT_FALSE(bands.hasTasks());
}

// The overcommit tests keep the default busy threshold (100 ms), linger (1000 ms)
// and poll interval (50 ms). The long task runs at least 300 ms and on until what is
// looked for has happened, so a slow machine delays the test but does not fail it.
constexpr uint64 kLongTaskMs = 300;

TEST(ThreadManager, StartsAnOvercommitThreadWhileTheOnlyWorkerIsStuck)
{
    BandProvider bands;
    ThreadManager pool("test", 1, 1);
    pool.start(&bands);
    std::atomic<bool> longStarted{false};
    std::atomic<bool> sawOvercommitThread{false};
    std::atomic<bool> activeWhileStuck{false};
    std::atomic<bool> longDone{false};
    std::atomic<bool> otherRan{false};
    const uint64 pushed = getSystemTimeMs();
    bands.push(
        pool, 0,
        [&]
        {
            longStarted.store(true);
            const uint64 started = getSystemTimeMs();
            sawOvercommitThread.store(waitUntil(
                [&] { return getSystemTimeMs() >= started + kLongTaskMs && pool.liveThreadCount() == 2; }));
            // Looked at while the worker is still stuck: afterwards the pool may end
            // overcommitting as soon as the linger has passed.
            activeWhileStuck.store(pool.isOvercommitActive());
            longDone.store(true);
        });
    ASSERT_TRUE(waitUntil([&] { return longStarted.load(); }));
    bands.push(pool, 0, [&] { otherRan.store(true); });

    ASSERT_TRUE(waitUntil([&] { return longDone.load(); }));
    EXPECT_TRUE(sawOvercommitThread.load());
    const ThreadStorage* overcommit = pool.threadStorage(1);
    ASSERT_NE(overcommit, nullptr);
    EXPECT_EQ(overcommit->name, "test.overcommit.1");
    // The pool decided only once the worker had been busy for the threshold.
    EXPECT_GE(overcommit->lastWake.load(), pushed + ThreadManager::kDefaultBusyThreshold);
    EXPECT_TRUE(activeWhileStuck.load());
    // The kernel keeps the first 15 bytes of the name.
    const std::vector<std::string> names = Quelmarsh::Testing::kernelThreadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "test.overcommit"), names.end());

    ASSERT_TRUE(waitUntil([&] { return otherRan.load(); }));
    pool.stop();
}

TEST(ThreadManager, WithoutOvercommitThreadsOnlyMarksTheGroupActive)
{
    BandProvider bands;
    ThreadManager pool("test", 1, 0);
    pool.start(&bands);
    std::atomic<bool> longStarted{false};
    std::atomic<bool> sawActive{false};
    std::atomic<int> liveAtEnd{0};
    std::atomic<bool> otherRan{false};
    bands.push(pool, 0,
               [&]
               {
                   longStarted.store(true);
                   const uint64 started = getSystemTimeMs();
                   sawActive.store(waitUntil(
                       [&]
                       { return getSystemTimeMs() >= started + kLongTaskMs && pool.isOvercommitActive(); }));
                   liveAtEnd.store(pool.liveThreadCount());
               });
    ASSERT_TRUE(waitUntil([&] { return longStarted.load(); }));
    bands.push(pool, 0, [&] { otherRan.store(true); });

    ASSERT_TRUE(waitUntil([&] { return otherRan.load(); }));
    EXPECT_TRUE(sawActive.load());
    EXPECT_EQ(liveAtEnd.load(), 1);
    EXPECT_EQ(pool.totalThreadCount(), 1u);
    pool.stop();
}

// Once the overcommit group was woken it stays active for the linger interval, even
// when no worker is stuck any more, and ends at the first check after that.
TEST(ThreadManager, OvercommitLingersAfterItsLastWake)
{
    BandProvider bands;
    ThreadManager pool("test", 1, 1);
    pool.start(&bands);
    std::atomic<bool> releaseTasks{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    auto blocking = [&]
    {
        started.fetch_add(1);
        waitUntil([&] { return releaseTasks.load(); });
        finished.fetch_add(1);
    };
    bands.push(pool, 0, blocking);
    ASSERT_TRUE(waitUntil([&] { return started.load() == 1; }));
    bands.push(pool, 0, blocking);
    // The second task can only run on the overcommit thread; while it runs the
    // group is all awake and is not woken again.
    ASSERT_TRUE(waitUntil([&] { return started.load() == 2; }));
    const uint64 lastWake = pool.threadStorage(1)->lastWake.load();
    ASSERT_NE(lastWake, 0u);
    ASSERT_TRUE(pool.isOvercommitActive());

    releaseTasks.store(true);
    ASSERT_TRUE(waitUntil([&] { return finished.load() == 2 && pool.pendingTaskCount() == 0; }));
    // Each empty timer makes the manager run a cycle, and so a check.
    uint64 endedAt = 0;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            pool.addTimer(0, [] {});
            Threading::sleep(10);
            if (pool.isOvercommitActive()) return false;
            endedAt = getSystemTimeMs();
            return true;
        }));
    EXPECT_GE(endedAt, lastWake + ThreadManager::kDefaultLingerInterval);
    pool.stop();
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
