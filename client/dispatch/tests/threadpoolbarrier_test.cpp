/*
 * Exercises the gate and the barrier that pool threads sleep on, first with direct calls on one
 * thread, then with real threads. The single-threaded tests check the member bits and the awake
 * states step by step. The threaded ones run the same cycle as a pool worker: fall asleep, wait,
 * wake up, and leave as soon as either marking call answers false.
 */
#include "client/dispatch/threadpoolbarrier.h"

#include "client/dispatch/platform/gate.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::waitUntil;

TEST(Gate, ClosedByOneThreadOpenedByAnother)
{
    Quelmarsh::Dispatcher::Platform::Gate gate;
    gate.pass(); // open from the start
    gate.close();
    std::atomic<bool> passed{false};
    // Either thread may reach the gate first. The result is the same, because an opened gate also
    // lets a late arrival pass.
    std::thread sleeper(
        [&]
        {
            gate.pass();
            passed.store(true);
        });
    std::thread opener([&] { gate.open(); });
    opener.join();
    sleeper.join();
    EXPECT_TRUE(passed.load());
}

TEST(ThreadPoolBarrier, MembersOwnOneBitEachUpToThirtyTwo)
{
    ThreadPoolBarrier barrier;
    barrier.reset();
    // Bits run from 1 << 0 to 1 << 31, and together they fill the whole 32-bit mask.
    for (int32 member = 0; member < ThreadPoolBarrier::kMaxMembers; ++member)
        EXPECT_EQ(barrier.join(), uint32{1} << member);
    EXPECT_EQ(barrier.memberCount(), 32);
    EXPECT_EQ(barrier.memberMask(), 0xFFFFFFFFu);
}

TEST(ThreadPoolBarrier, ClassifiesWhoIsAwake)
{
    ThreadPoolBarrier barrier;
    barrier.reset();
    const uint32 first = barrier.join();
    const uint32 second = barrier.join();
    // Joining only reserves a bit; a member counts as awake after its own wakeUp.
    EXPECT_EQ(barrier.awake(), ThreadPoolBarrier::kNoneAwake);
    ASSERT_TRUE(barrier.wakeUp(first));
    EXPECT_EQ(barrier.awake(), ThreadPoolBarrier::kSomeAwake);
    ASSERT_TRUE(barrier.wakeUp(second));
    EXPECT_EQ(barrier.awake(), ThreadPoolBarrier::kAllAwake);
    ASSERT_TRUE(barrier.fallAsleep(first));
    EXPECT_EQ(barrier.awake(), ThreadPoolBarrier::kSomeAwake);

    // The stop bit does not count as a member.
    barrier.stop();
    EXPECT_EQ(barrier.awake(), ThreadPoolBarrier::kSomeAwake);
    // After a stop the answer is false, yet the bit is still cleared, so the next check finds
    // nobody awake.
    EXPECT_FALSE(barrier.fallAsleep(second));
    EXPECT_EQ(barrier.awake(), ThreadPoolBarrier::kNoneAwake);
    EXPECT_FALSE(barrier.wakeUp(first));
    EXPECT_FALSE(barrier.anyAwake());

    barrier.reset();
    EXPECT_FALSE(barrier.isStopped());
    EXPECT_EQ(barrier.memberCount(), 0);
}

// Sleepers pass only with a wake; one that arrives after a wake waits for the next,
// so the waker repeats, as the manager's polling does.
TEST(ThreadPoolBarrier, WakeLetsSleepersThroughAndStopReleasesThemForGood)
{
    ThreadPoolBarrier barrier;
    barrier.reset();
    std::vector<uint32> bits;
    for (int i = 0; i < 3; ++i)
        bits.push_back(barrier.join());
    std::atomic<int> passes{0};
    std::vector<std::thread> members;
    for (uint32 bit : bits)
        members.emplace_back(
            [&, bit]
            {
                while (barrier.fallAsleep(bit))
                {
                    barrier.waitForWake();
                    if (!barrier.wakeUp(bit)) return;
                    passes.fetch_add(1);
                }
            });

    // The 30 passes are a total over the three members, not a quota for each.
    EXPECT_TRUE(waitUntil(
        [&]
        {
            barrier.wake();
            return passes.load() >= 30;
        }));
    barrier.stop();
    for (std::thread& member : members)
        member.join();
    // Both ways out leave the member's bit clear: fallAsleep clears it before answering false, and
    // a refused wakeUp never sets it.
    EXPECT_FALSE(barrier.anyAwake());
    barrier.waitForWake(); // open for good after the stop
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
