/*
 * Drives the timer list through the real main run loop, with a watchdog that turns a hang into a
 * failure. Tests add their timers first, then a helper timer that stops the loop once the others
 * are gone, and check tick counts and an empty list afterwards. The skipping of overlapping ticks
 * is tested without the loop, by calling onTimer directly.
 */
#include "server/common/platformtimers.h"
#include "server/common/tests/mainloopwatchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace std::chrono_literals;
using Testing::runMainLoopWithin;

// Ends the main loop a few ticks after the list has only this timer left, so ticks
// that should not come have their chance.
void stopLoopOnceOthersAreDone()
{
    // Shared because the lambda is const and std::function may copy it: the copies then count in
    // one place.
    auto quietTicks = std::make_shared<int>(0);
    addPlatformTimer(5,
                     [quietTicks]
                     {
                         if (PlatformTimerList::instance().count() > 1) return true;
                         // Once alone, the timer lets nine ticks pass and stops the loop on the
                         // tenth. Answering false then removes it too, so the tests can expect a
                         // count of 0.
                         if (++*quietTicks < 10) return true;
                         Platform::RunLoop::main().stop();
                         return false;
                     });
}

TEST(PlatformTimers, FunctionAnsweringFalseOnItsThirdTickRunsThreeTimes)
{
    int calls = 0;
    addPlatformTimer(1, [&calls] { return ++calls < 3; });
    stopLoopOnceOthersAreDone();

    ASSERT_TRUE(runMainLoopWithin(30s));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(PlatformTimerList::instance().count(), 0u);
}

TEST(PlatformTimers, TickWhileTheFunctionStillRunsIsSkipped)
{
    int calls = 0;
    PlatformTimerList::Record* record = nullptr;
    // An hour's interval keeps real ticks out of the test. The function captures record by
    // reference and reads it when it runs, after this assignment.
    record = PlatformTimerList::instance().add(3600 * 1000,
                                               [&]
                                               {
                                                   if (++calls == 1) record->onTimer(nullptr);
                                                   return true;
                                               });
    ASSERT_NE(record, nullptr);

    // The first run sets calls to 1 and ticks its own record; busy is set, so that inner tick
    // returns at once and calls stays 1.
    record->onTimer(nullptr);
    EXPECT_EQ(calls, 1) << "the tick from inside the function came while it ran";
    record->onTimer(nullptr);
    EXPECT_EQ(calls, 2) << "the function answered true, so the next tick runs it";
}

TEST(PlatformTimers, TimersAddedFromFourThreadsWhileOthersTick)
{
    constexpr int kThreads = 4;
    constexpr int kTimersPerThread = 20;
    std::array<std::array<std::atomic<int>, kTimersPerThread>, kThreads> ticks{};

    std::vector<std::thread> adders;
    for (int thread = 0; thread < kThreads; ++thread)
        adders.emplace_back(
            [&ticks, thread]
            {
                for (int timer = 0; timer < kTimersPerThread; ++timer)
                    addPlatformTimer(1 + timer % 3, [&count = ticks[thread][timer]] { return ++count < 3; });
            });
    stopLoopOnceOthersAreDone();
    // Keep the list from looking finished before every adder has added its timers.
    std::atomic<bool> addersDone{false};
    // Counts as a second timer beside the helper's, which holds the count above 1 until the 80
    // timers have been added.
    addPlatformTimer(2, [&addersDone] { return !addersDone.load(); });

    std::thread joiner(
        [&]
        {
            for (std::thread& adder : adders)
                adder.join();
            addersDone = true;
        });
    const bool ended = runMainLoopWithin(60s);
    // Joined before the assertion: leaving the test with a joinable thread would terminate the
    // process.
    joiner.join();

    ASSERT_TRUE(ended);
    for (auto& perThread : ticks)
        for (std::atomic<int>& count : perThread)
            EXPECT_EQ(count.load(), 3);
    EXPECT_EQ(PlatformTimerList::instance().count(), 0u);
}

} // namespace
} // namespace Quelmarsh
