/*
 * Runs timers on a live main loop and checks the clock and stopwatch helpers by themselves. The
 * fixture gives the loop its own thread, so the test body is the other thread that creates, stops
 * and releases timers. A recording callback notes each firing on the loop thread and then signals
 * a semaphore, on which the tests wait. Where the point is that firings stay away, a test sleeps
 * for several intervals and compares counts, allowing for one firing already under way.
 */
#include "base/machsemaphore.h"
#include "base/platform/runloop.h"
#include "base/stopwatch.h"
#include "base/timer.h"
#include "base/timerclock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace Quelmarsh
{
namespace
{

using namespace std::chrono_literals;
using Base::Thread::MachSemaphore;
using Platform::RunLoop;

// An upper bound for waits that should succeed much sooner: a lost signal fails the test instead
// of hanging it.
constexpr int32 kGenerousMs = 5000;

// The main run loop runs on a thread of the test, which so is the main thread.
class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loopThread = std::thread([] { RunLoop::main().run(); });
        MachSemaphore running(0);
        // The posted job can run only once the loop is turning, so no test body starts before
        // that. The semaphore is a local, which is fine because the wait outlasts the job's use of
        // it.
        RunLoop::main().post([&] { running.signal(1); });
        running.wait(-1);
    }
    void TearDown() override
    {
        RunLoop::main().stop();
        loopThread.join();
    }

    std::thread loopThread;
};

// Filled on the loop thread and read by the test thread. `firstAt` and `inside` are not atomic:
// read the first only after a wait on `signal`, and set the second before the timer is created.
class RecordingCallback : public ITimerCallback
{
public:
    void onTimer(Timer* timer) override
    {
        if (!firstCall.exchange(true)) firstAt = std::chrono::steady_clock::now();
        onLoopThread = onLoopThread && RunLoop::main().isLoopThread() && timer;
        if (inside) inside(timer);
        // Counted after `inside` has run, so within the first firing `calls` is still 0.
        ++calls;
        signal.signal(1);
    }

    std::atomic<int> calls{0};
    std::atomic<bool> firstCall{false};
    std::chrono::steady_clock::time_point firstAt;
    std::atomic<bool> onLoopThread{true};
    std::function<void(Timer*)> inside;
    MachSemaphore signal{0};
};

TEST(Timer, CreateWithANullCallbackAnswersNull)
{
    EXPECT_EQ(nullptr, Timer::create(nullptr, 100));
}

TEST(Timer, RepeatIntervalKeepsTheSinglePrecisionSeconds)
{
    // The expected values carry float rounding: the float nearest 0.1 is about 0.10000000149,
    // giving 100000001 ns, and the float just above 0.12 is about 0.12000000477, giving 120000005
    // ns.
    EXPECT_EQ(100000001u, MacPlatformTimer::repeatIntervalNanos(100));
    EXPECT_EQ(120000005u, MacPlatformTimer::repeatIntervalNanos(120));
    EXPECT_EQ(0u, MacPlatformTimer::repeatIntervalNanos(0));
}

TEST_F(MainLoopTest, TimerFiresOnTheLoopThreadAfterOneIntervalThenRepeatedly)
{
    RecordingCallback callback;
    const auto created = std::chrono::steady_clock::now();
    Timer* timer = Timer::create(&callback, 100);
    ASSERT_NE(nullptr, timer);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(callback.signal.wait(kGenerousMs));
    EXPECT_GE(callback.firstAt - created, 100ms);
    EXPECT_TRUE(callback.onLoopThread.load());
    timer->stop();
    timer->stop();
    const int callsAtStop = callback.calls.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(callback.calls.load(), callsAtStop + 1); // one firing may have been under way
    timer->release();
}

TEST_F(MainLoopTest, GuardsSuppressFiringsAndNestedGuardsRestoreTheOuterState)
{
    RecordingCallback callback;
    bool outer = false;
    Timer::disableTimers(outer);
    Timer* timer = Timer::create(&callback, 200);
    ASSERT_NE(nullptr, timer);

    bool inner = true;
    // Each guard writes the former state into its argument. The inner one starts as true and must
    // come back false, because the outer guard has already disabled the timers.
    Timer::disableTimers(inner);
    EXPECT_FALSE(inner);
    Timer::restoreTimers(inner); // still disabled: the outer guard holds
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(0, callback.calls.load());

    const auto restoredAt = std::chrono::steady_clock::now();
    Timer::restoreTimers(outer);
    EXPECT_TRUE(outer);
    ASSERT_TRUE(callback.signal.wait(kGenerousMs));
    // The three or so firings missed under the guard do not come now: since the restore
    // there is at most one firing per interval begun, however late this thread looks.
    const int calls = callback.calls.load();
    // Read after `calls`, so a delay between the two lines only loosens the bound. With 450 ms
    // gone, 450 / 200 gives 2 and up to 3 firings pass.
    const auto sinceRestore = std::chrono::steady_clock::now() - restoredAt;
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 1 + sinceRestore / 200ms);
    timer->stop();
    timer->release();
}

TEST_F(MainLoopTest, AReleaseOnAnotherThreadDuringAFiringLeavesTheTimerAlive)
{
    RecordingCallback callback;
    MachSemaphore firing(0);
    MachSemaphore released(0);
    std::atomic<int32> countInside{0};
    callback.inside = [&](Timer* timer)
    {
        if (callback.calls.load() > 0) return;
        firing.signal(1);
        released.wait(kGenerousMs);
        countInside = timer->getRefCount(); // the object must still be there
    };
    Timer* timer = Timer::create(&callback, 20);
    ASSERT_NE(nullptr, timer);
    ASSERT_TRUE(firing.wait(kGenerousMs));
    // The callback is blocked in `released.wait` here, so the test's reference goes away in the
    // middle of a firing.
    timer->stop();
    timer->release();
    released.signal(1);
    ASSERT_TRUE(callback.signal.wait(kGenerousMs));
    EXPECT_EQ(1, countInside.load()); // only the loop's reference was left
}

TEST_F(MainLoopTest, ReleasingWithoutStopStopsTheTimer)
{
    RecordingCallback callback;
    Timer* timer = Timer::create(&callback, 20);
    ASSERT_NE(nullptr, timer);
    ASSERT_TRUE(callback.signal.wait(kGenerousMs));
    timer->release();
    const int callsAtRelease = callback.calls.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(callback.calls.load(), callsAtRelease + 1);
}

TEST(SystemTime, NeverGoesBackwardsAndCountsMilliseconds)
{
    const uint64 first = getSystemTimeMs();
    const uint32 elapsedFirst = getElapsedMs();
    std::this_thread::sleep_for(50ms);
    const uint64 second = getSystemTimeMs();
    EXPECT_GE(second - first, 50u);
    EXPECT_LT(second - first, 60000u);
    EXPECT_GE(getElapsedMs() - elapsedFirst, 50u);
}

TEST(SystemTime, ElapsedMillisecondsWrapAfter32Bits)
{
    EXPECT_EQ(5u, elapsedMsBetween(10, 15));
    // The difference is kept modulo 2^32: a gap of exactly 2^32 gives 0, and from 0xFFFFFFFE to
    // 0x100000001 it is 3.
    EXPECT_EQ(0u, elapsedMsBetween(7, 7 + (uint64(1) << 32)));
    EXPECT_EQ(3u, elapsedMsBetween(0xFFFFFFFEu, uint64(1) << 32 | 1));
}

TEST(Stopwatch, PrintsTheLabelAndTheMilliseconds)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(nullptr, out);
    printElapsedLine(out, "x", 1000000, 3500000);
    // Closing brings `text` and `size` up to date, so it must precede the comparison; the buffer
    // is then the caller's to free.
    std::fclose(out);
    EXPECT_EQ(std::string("x: 2.500000 ms \n"), std::string(text, size));
    std::free(text);
}

TEST(Stopwatch, PrintWritesALineToStandardOutput)
{
    Stopwatch watch;
    ::testing::internal::CaptureStdout();
    watch.printAndRestart("step");
    watch.print("step");
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(2, std::count(output.begin(), output.end(), '\n'));
    EXPECT_EQ(0u, output.find("step: "));
    EXPECT_NE(std::string::npos, output.find(" ms \n"));
}

} // namespace
} // namespace Quelmarsh
