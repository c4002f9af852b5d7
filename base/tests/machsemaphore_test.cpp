/*
 * Exercises a counting semaphore between real threads: how many waiters a signal lets go, what
 * stays behind for later waits, and when timed waits give up. Waiters starts threads that block on
 * a shared semaphore and counts those that come back. A test calls settle before it signals, and
 * must have released every thread by the end of the scope, because the destructor joins them.
 */
#include "base/machsemaphore.h"
#include "base/tests/finisheswithin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Quelmarsh::Base::Thread
{
namespace
{

using namespace std::chrono_literals;

// Time for started threads to reach their wait; generous for machines with two cores.
struct Waiters
{
    Waiters(MachSemaphore& semaphore, int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back(
                [&]
                {
                    // Counted before the wait begins, so a full count means only that the threads
                    // are about to block; settle sleeps to cover that gap.
                    ++arrived;
                    if (semaphore.wait(-1)) ++released;
                });
    }
    // However slowly the threads start: all have arrived, and had time for the last
    // few steps into their wait.
    void settle()
    {
        EXPECT_TRUE(Testing::becomesTrueWithin(std::chrono::seconds(30),
                                               [&] { return arrived.load() == int(threads.size()); }));
        std::this_thread::sleep_for(Testing::kSettle);
    }
    ~Waiters()
    {
        // Joins without a limit: a thread still in wait(-1) would hang the test here, so a test
        // owes each waiter a release.
        for (auto& thread : threads)
            thread.join();
    }

    std::atomic<int> arrived{0};
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
};

TEST(MachSemaphore, SignalZeroReleasesEveryWaiterAndLeavesNoUnit)
{
    MachSemaphore semaphore(0);
    {
        Waiters waiters(semaphore, 3);
        waiters.settle();
        EXPECT_EQ(0, waiters.released.load());
        semaphore.signal(0);
    }
    // The three threads have been joined by now, so no late waiter can take, and so hide, a unit
    // left over by signal(0).
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(MachSemaphore, SignalTwoReleasesTwoOfThree)
{
    MachSemaphore semaphore(0);
    Waiters waiters(semaphore, 3);
    waiters.settle();
    semaphore.signal(2);
    EXPECT_TRUE(
        Testing::becomesTrueWithin(std::chrono::seconds(30), [&] { return waiters.released.load() >= 2; }));
    std::this_thread::sleep_for(Testing::kSettle); // a third would have come by now
    EXPECT_EQ(2, waiters.released.load());
    // Frees the third waiter; without it the join in the destructor would not return.
    semaphore.signal(1);
}

TEST(MachSemaphore, SignalAllWithoutWaitersLeavesNothingBehind)
{
    MachSemaphore semaphore(0);
    semaphore.signal(0);
    semaphore.signal(-1);
    EXPECT_FALSE(semaphore.wait(0));
}

TEST(MachSemaphore, UnitsCountAndTimedWaitsRunOut)
{
    MachSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.isValid());
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(10));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(50));
    // Only the lower bound is checked, since a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 50ms);
    // Nobody is waiting, so the three units are stored: three endless waits succeed and the poll
    // after them finds nothing.
    semaphore.signal(3);
    EXPECT_TRUE(semaphore.wait(-1));
    EXPECT_TRUE(semaphore.wait(-1));
    EXPECT_TRUE(semaphore.wait(-1));
    EXPECT_FALSE(semaphore.wait(0));
}

// The waiter is registered before the other semaphore is signalled: a release of all
// that the signal provokes at once still reaches it.
TEST(MachSemaphore, SignalAndWaitCannotMissAReleaseProvokedByItsSignal)
{
    EXPECT_TRUE(Testing::finishesWithin(std::chrono::seconds(60),
                                        []
                                        {
                                            for (int round = 0; round < 200; ++round)
                                            {
                                                MachSemaphore gate(0);
                                                MachSemaphore release(0);
                                                std::thread answerer(
                                                    [&]
                                                    {
                                                        gate.wait(-1);
                                                        // signal(0) stores no unit, so it helps only a
                                                        // thread that already counts as waiting on release.
                                                        // A miss would block signalAndWait for good, hence
                                                        // the time limit around the rounds.
                                                        release.signal(0);
                                                    });
                                                release.signalAndWait(gate);
                                                answerer.join();
                                            }
                                        }));
}

} // namespace
} // namespace Quelmarsh::Base::Thread
