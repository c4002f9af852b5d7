/*
 * Checks that platform timers run as idle work of the host's main loop and repeat while their
 * function returns true. The first timer registers one handler with the host, and the last one to
 * end removes it. A host context has to be adopted before timers can be added.
 */
#include "client/facade/idletimers.h"
#include "client/tests/clientworld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Quelmarsh::Obrinet::IdleTimerTests
{
namespace
{

using Testing::runMainLoopUntil;

TEST(IdleTimers, RunInTheHostsIdleStepsUntilTheyAnswerFalse)
{
    TestHost::Host host;
    adoptFirstHostContext(host.context());
    const std::thread::id mainThread = std::this_thread::get_id();

    // Atomic because a timer run on a wrong thread, the very failure looked for, would otherwise
    // be a data race.
    std::atomic<int> repeats{0};
    std::atomic<bool> onMainThread{true};
    std::atomic<int> nested{0};
    ASSERT_TRUE(addPlatformTimer(100,
                                 [&]
                                 {
                                     onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
                                     // A timer's function may add timers.
                                     if (++repeats == 1)
                                         addPlatformTimer(10,
                                                          [&]
                                                          {
                                                              ++nested;
                                                              return false;
                                                          });
                                     // Runs one and two return true, run three returns false and
                                     // ends the timer.
                                     return repeats < 3;
                                 }));
    EXPECT_EQ(host.idleHandlerCount(), 1u);
    EXPECT_EQ(pendingPlatformTimers(), 1u);

    // Nothing runs while the host does not run its main loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The sleep covers about three periods of 100 ms, yet no run may have happened.
    EXPECT_EQ(repeats, 0);

    // Waits for both timers, the repeating one and the nested one.
    EXPECT_TRUE(runMainLoopUntil([&] { return pendingPlatformTimers() == 0; }));
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(onMainThread);
    // With no timer left the module leaves the host's idle loop.
    EXPECT_EQ(host.idleHandlerCount(), 0u);

    // And comes back for the next one.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(addPlatformTimer(10,
                                 [&]
                                 {
                                     ran = true;
                                     return false;
                                 }));
    EXPECT_EQ(host.idleHandlerCount(), 1u);
    EXPECT_TRUE(runMainLoopUntil([&] { return ran.load(); }));
}

TEST(IdleTimers, AreRefusedWithoutAHostPlatform)
{
    EXPECT_FALSE(addPlatformTimer(10, [] { return false; }));
    // A refused timer must not stay behind as pending.
    EXPECT_EQ(pendingPlatformTimers(), 0u);
}

} // namespace
} // namespace Quelmarsh::Obrinet::IdleTimerTests
