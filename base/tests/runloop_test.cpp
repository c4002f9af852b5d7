/*
 * Tests a run loop that executes posted jobs and timer firings on the thread that called run.
 * LoopThread gives a loop its own thread and returns only when jobs are being executed;
 * CountingTarget records the retain, fire and release calls of a timer. Tests wait on semaphores
 * signalled from the loop thread, and some call run directly, with a job or firing that stops it.
 * The loop and the timer targets are declared before the LoopThread, so its destructor joins the
 * thread while they still exist.
 */
#include "base/machsemaphore.h"
#include "base/platform/runloop.h"
#include "base/tests/finisheswithin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Quelmarsh::Platform
{
namespace
{

using namespace std::chrono_literals;
using Base::Thread::MachSemaphore;

constexpr int32 kGenerousMs = 5000;

// Runs a loop on a thread of its own for the life of the object.
class LoopThread
{
public:
    explicit LoopThread(RunLoop& loop) : loop(loop)
    {
        // Started in the body, not in the initializer list: ranOk is declared after thread and
        // would not be initialized yet when the new thread stores to it.
        thread = std::thread([this] { ranOk = this->loop.run(); });
        MachSemaphore running(0);
        // Once this job has run the loop is known to be running. Without the wait, a test that
        // expects a second run to be refused could itself become the first run and block.
        this->loop.post([&] { running.signal(1); });
        running.wait(-1);
    }
    ~LoopThread() { finish(); }

    // Stops the loop before joining, as run would not return otherwise. It may be called again, as
    // the destructor does: the thread is no longer joinable then and the stored result is
    // returned.
    bool finish()
    {
        if (thread.joinable())
        {
            loop.stop();
            thread.join();
        }
        return ranOk;
    }

private:
    RunLoop& loop;
    std::thread thread;
    std::atomic<bool> ranOk{false};
};

// Counts firings; fire may run a hook.
class CountingTarget : public IRunLoopTimerTarget
{
public:
    // Asked before each firing. After false, neither fire nor releaseAfterFiring is expected for
    // that firing.
    bool retainForFiring() override
    {
        ++retained;
        return acceptFiring.load();
    }
    void fire() override
    {
        ++fired;
        if (onFire) onFire();
        // Signalled last, so a test that wakes from it sees the new count and the hook's effects.
        signal.signal(1);
    }
    void releaseAfterFiring() override { ++releasedAfter; }

    std::atomic<bool> acceptFiring{true};
    std::atomic<int> retained{0};
    std::atomic<int> fired{0};
    std::atomic<int> releasedAfter{0};
    // Not synchronized: set it before the timer can fire on another thread.
    std::function<void()> onFire;
    MachSemaphore signal{0};
};

TEST(RunLoop, RunsPostedJobsInOrderOnItsThread)
{
    RunLoop loop;
    std::vector<int> order;
    std::atomic<bool> allOnLoopThread{true};
    MachSemaphore done(0);
    for (int i = 0; i < 3; ++i)
        loop.post(
            [&, i]
            {
                order.push_back(i);
                allOnLoopThread = allOnLoopThread && loop.isLoopThread();
            });
    loop.post([&] { done.signal(1); });
    LoopThread running(loop);
    ASSERT_TRUE(done.wait(kGenerousMs));
    // order has no lock. Only the loop thread writes it, and the job that signals done is queued
    // behind the writers, so reading it after the wait is ordered.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
    EXPECT_TRUE(allOnLoopThread.load());
    EXPECT_FALSE(loop.isLoopThread());
    EXPECT_TRUE(running.finish());
}

TEST(RunLoop, AJobPostedFromAnotherThreadWakesTheLoop)
{
    RunLoop loop;
    LoopThread running(loop);
    MachSemaphore done(0);
    std::thread([&] { loop.post([&] { done.signal(1); }); }).join();
    EXPECT_TRUE(done.wait(kGenerousMs));
}

TEST(RunLoop, ASecondRunIsRefusedWhileOneRuns)
{
    RunLoop loop;
    LoopThread running(loop);
    EXPECT_FALSE(loop.run());
}

TEST(RunLoop, StopBeforeRunMakesTheNextRunReturnAtOnceAndKeepsItsJobs)
{
    RunLoop loop;
    std::atomic<int> ran{0};
    loop.post([&] { ++ran; });
    loop.stop();
    // The early stop is used up by this run; if it lingered, the LoopThread below would also
    // return at once and its constructor would wait forever.
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(0, ran.load());

    // The job stays queued for the next run.
    MachSemaphore done(0);
    loop.post([&] { done.signal(1); });
    LoopThread running(loop);
    ASSERT_TRUE(done.wait(kGenerousMs));
    // Jobs run in order, so done also proves that the older job ran, and ran just once.
    EXPECT_EQ(1, ran.load());
}

TEST(RunLoop, AJobThatStopsTheLoopLeavesTheLaterJobsForTheNextRun)
{
    RunLoop loop;
    std::atomic<int> ran{0};
    loop.post([&] { loop.stop(); });
    loop.post([&] { ++ran; });
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(0, ran.load());
    loop.post([&] { loop.stop(); });
    // The second run starts with the job left over, which raises ran to 1, and then reaches the
    // new stop job.
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(1, ran.load());
}

TEST(RunLoop, TimerRepeatsOnTheLoopThreadUntilRemoved)
{
    RunLoop loop;
    CountingTarget target;
    std::atomic<bool> onLoopThread{true};
    target.onFire = [&] { onLoopThread = onLoopThread && loop.isLoopThread(); };
    LoopThread running(loop);
    // Times are in nanoseconds, first delay then interval: 10000000 is 10 ms. An id of 0 means
    // that no timer was made.
    const RunLoop::TimerId id = loop.addTimer(10000000, 10000000, &target);
    ASSERT_NE(0u, id);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(target.signal.wait(kGenerousMs));
    loop.removeTimer(id);
    loop.removeTimer(id); // a second removal does nothing
    const int firedAtRemoval = target.fired.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(target.fired.load(), firedAtRemoval + 1); // one firing may have been under way
    EXPECT_TRUE(onLoopThread.load());
    // The 100 ms pause above also lets the last firing reach its release, which comes after the
    // signal.
    EXPECT_EQ(target.fired.load(), target.releasedAfter.load());
}

TEST(RunLoop, MissedFiringsAreNotReplayed)
{
    RunLoop loop;
    CountingTarget target;
    target.onFire = [&] { loop.stop(); };
    const RunLoop::TimerId id = loop.addTimer(1000000, 5000000, &target);
    ASSERT_NE(0u, id);
    std::this_thread::sleep_for(200ms); // about forty firings missed
    // The late firing stops the loop, so run returns on this thread. The interval is 5 ms, yet the
    // 200 ms without a loop yield a single firing.
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(1, target.fired.load());
    loop.removeTimer(id);
}

TEST(RunLoop, AFiringTheTargetRefusesIsSkipped)
{
    RunLoop loop;
    CountingTarget target;
    target.acceptFiring = false;
    const RunLoop::TimerId id = loop.addTimer(1000000, 1000000, &target);
    LoopThread running(loop);
    // A few firings come due and are refused, however slowly the loop thread runs.
    EXPECT_TRUE(
        Testing::becomesTrueWithin(std::chrono::seconds(30), [&] { return target.retained.load() >= 3; }));
    loop.removeTimer(id);
    EXPECT_EQ(0, target.fired.load());
    // Only an accepted retain is paired with a release, so refusals must leave this count at zero
    // too.
    EXPECT_EQ(0, target.releasedAfter.load());
}

TEST(RunLoop, AOneShotTimerFiresOnce)
{
    RunLoop loop;
    CountingTarget target;
    LoopThread running(loop);
    // An interval of 0 makes the timer one-shot, and a delay of 0 makes it due at once; the pause
    // below gives a wrong repeat time to show up.
    const RunLoop::TimerId id = loop.addTimer(0, 0, &target);
    ASSERT_TRUE(target.signal.wait(kGenerousMs));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(1, target.fired.load());
    loop.removeTimer(id);
}

} // namespace
} // namespace Quelmarsh::Platform
