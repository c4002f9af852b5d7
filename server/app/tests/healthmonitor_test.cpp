/*
 * Checks the timing of the monitor's loop against the real clock: when the first pass comes, and
 * what a stop does during a pass and between two. The passes are lambdas that record or block
 * through local variables, so each test stops the monitor before those go out of scope.
 */
#include "server/app/healthmonitor.h"

#include "base/tests/finisheswithin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace Quelmarsh::Zentrome
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(HealthMonitor, TheFirstPassComesASecondAfterTheStart)
{
    HealthMonitor monitor;
    std::promise<Clock::time_point> firstPass;
    std::once_flag once;
    // Taken before the start, so the measured span cannot come out shorter than the monitor's own
    // wait.
    const Clock::time_point started = Clock::now();
    // A promise takes one value and throws on a second, so call_once guards against another pass
    // before the stop.
    ASSERT_TRUE(monitor.start([&] { std::call_once(once, [&] { firstPass.set_value(Clock::now()); }); }));
    std::future<Clock::time_point> passed = firstPass.get_future();
    ASSERT_EQ(passed.wait_for(30s), std::future_status::ready);
    EXPECT_GE(passed.get() - started, std::chrono::milliseconds(HealthMonitor::kPassInterval));
    EXPECT_FALSE(monitor.start([] {})) << "one loop per monitor";
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}

TEST(HealthMonitor, AStopDuringAPassWaitsForItAndNoPassFollows)
{
    HealthMonitor monitor;
    std::mutex mutex;
    std::condition_variable changed;
    int passes = 0;
    bool released = false;
    ASSERT_TRUE(monitor.start(
        [&]
        {
            std::unique_lock hold(mutex);
            ++passes;
            changed.notify_all();
            // Waiting gives up the mutex, so the test can read the counter and set the release
            // while the pass is held here.
            changed.wait(hold, [&] { return released; });
        }));
    {
        std::unique_lock hold(mutex);
        ASSERT_TRUE(changed.wait_for(hold, 30s, [&] { return passes == 1; }));
    }

    std::atomic<bool> stopped{false};
    // The stop needs a thread of its own: it blocks until the pass returns, and the pass returns
    // only once the test's thread releases it.
    std::thread stopper(
        [&]
        {
            monitor.stop();
            stopped.store(true);
        });
    std::this_thread::sleep_for(Quelmarsh::Testing::kSettle);
    EXPECT_FALSE(stopped.load()) << "the pass under way is waited for";
    {
        std::lock_guard hold(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(10s, [&] { return stopped.load(); }));
    stopper.join();
    std::lock_guard hold(mutex);
    EXPECT_EQ(passes, 1);
}

TEST(HealthMonitor, AStopBetweenPassesEndsTheWaitAtOnce)
{
    HealthMonitor monitor;
    std::atomic<int> passes{0};
    ASSERT_TRUE(monitor.start([&] { ++passes; }));
    std::this_thread::sleep_for(50ms); // into its first wait
    const Clock::time_point before = Clock::now();
    monitor.stop();
    // Generous for a loaded machine, still well short of the one-second wait.
    EXPECT_LT(Clock::now() - before, 500ms) << "not the rest of the one-second wait";
    EXPECT_EQ(passes.load(), 0);
}

} // namespace
} // namespace Quelmarsh::Zentrome
