#include "base/fbarrier.h"
#include "base/fbarrierspin.h"
#include "base/hosttime.h"
#include "base/tests/finisheswithin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace std::chrono_literals;

// Time for started threads to reach their wait; generous for machines with two cores.
TEST(FBarrier, TheThirdOfThreeReleasesTheOthersAndAFourthStartsTheNextCycle)
{
    FBarrier barrier(3);
    std::atomic<int> passed{0};
    std::vector<std::thread> first;
    for (int i = 0; i < 2; ++i)
        first.emplace_back(
            [&]
            {
                barrier.wait();
                ++passed;
            });
    std::this_thread::sleep_for(Testing::kSettle);
    EXPECT_EQ(0, passed.load());

    barrier.wait(); // the third returns at once
    for (auto& thread : first)
        thread.join();
    EXPECT_EQ(2, passed.load());

    std::atomic<bool> fourthPassed{false};
    std::thread fourth(
        [&]
        {
            barrier.wait();
            fourthPassed = true;
        });
    std::this_thread::sleep_for(Testing::kSettle);
    EXPECT_FALSE(fourthPassed.load());
    std::thread fifth([&] { barrier.wait(); });
    barrier.wait();
    fourth.join();
    fifth.join();
    EXPECT_TRUE(fourthPassed.load());
}

TEST(FBarrier, ForOneThreadNeverBlocks)
{
    FBarrier barrier(1);
    EXPECT_TRUE(Testing::finishesWithin(std::chrono::seconds(10),
                                        [&]
                                        {
                                            for (int i = 0; i < 5; ++i)
                                                barrier.wait();
                                        }));
}

// No thread may leave a cycle before every thread has entered it.
TEST(FBarrier, KeepsThreadsInStepOverManyCycles)
{
    constexpr int kThreads = 4;
    constexpr int kCycles = 300;
    FBarrier barrier(kThreads);
    std::atomic<int> arrivals{0};
    std::atomic<bool> ahead{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int cycle = 1; cycle <= kCycles; ++cycle)
                {
                    ++arrivals;
                    barrier.wait();
                    if (arrivals.load() < cycle * kThreads) ahead = true;
                    barrier.wait(); // keeps the next cycle's arrivals out of this check
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(ahead.load());
    EXPECT_EQ(kThreads * kCycles, arrivals.load());
}

TEST(FJobCountBarrierBase, CountsJobsAgainstTheExpectedNumber)
{
    FJobCountBarrierBase jobs;
    EXPECT_TRUE(jobs.allDone()); // expected 0
    jobs.setExpected(2);
    EXPECT_FALSE(jobs.allDone());
    EXPECT_EQ(0, jobs.jobDone());
    EXPECT_EQ(1, jobs.jobDone());
    EXPECT_TRUE(jobs.allDone());
    jobs.reset();
    EXPECT_FALSE(jobs.allDone());
}

// Each of three threads does one job and waits; one is late, so the others spin out
// and block. Nobody may leave before the last job is done.
void runJobCycle(FJobCountSpinBarrier& barrier, std::atomic<int>& finishedJobs, std::atomic<int>& earlyLeaves)
{
    barrier.setExpected(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&, t]
            {
                if (t == 2) std::this_thread::sleep_for(300ms);
                ++finishedJobs;
                barrier.jobDone();
                barrier.wait();
                if (finishedJobs.load() % 3 != 0) ++earlyLeaves;
            });
    for (auto& thread : threads)
        thread.join();
}

TEST(FJobCountSpinBarrier, SpinningThreadsBlockAndWaitForTheLastJob)
{
    FJobCountSpinBarrier barrier(3, 100, 1000, 200);
    std::atomic<int> finishedJobs{0};
    std::atomic<int> earlyLeaves{0};
    runJobCycle(barrier, finishedJobs, earlyLeaves);
    EXPECT_FALSE(barrier.allDone()); // the last to leave reset the count
    runJobCycle(barrier, finishedJobs, earlyLeaves);
    EXPECT_EQ(0, earlyLeaves.load());
    EXPECT_EQ(6, finishedJobs.load());
}

TEST(FJobCountSpinBarrier, ThreadsWithABlockingBudgetBlockAtOnce)
{
    FJobCountSpinBarrier barrier(3, 1000000, 1000000, 1000000); // a second of spinning
    barrier.setBlockingBudget(2);
    std::atomic<int> finishedJobs{0};
    std::atomic<int> earlyLeaves{0};
    runJobCycle(barrier, finishedJobs, earlyLeaves);
    EXPECT_EQ(0, earlyLeaves.load());
}

TEST(FJobCountSpinBarrier, SpinnersLeaveWhenTheCycleClosesWithoutBlocking)
{
    FJobCountSpinBarrier barrier(2, 5000000, 5000000, 5000000); // long spins
    barrier.setExpected(1);
    std::atomic<bool> left{false};
    std::thread spinner(
        [&]
        {
            barrier.wait();
            left = true;
        });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(left.load());
    barrier.jobDone();
    barrier.wait();
    spinner.join();
    EXPECT_TRUE(left.load());
}

// How long a spin takes depends on the machine's load while calibrating and spinning,
// so only the calibration's arithmetic is checked.
TEST(SpinLoop, CalibratesOnceAndScalesTheLoopCount)
{
    const double rate = calibrateSpinLoop();
    EXPECT_GT(rate, 0.0);
    EXPECT_EQ(rate, calibrateSpinLoop());
    EXPECT_EQ(0, spinLoopsFor(0));
    EXPECT_NEAR(rate, static_cast<double>(spinLoopsFor(1000000)), 1.0);
    EXPECT_NEAR(rate / 1000.0, static_cast<double>(spinLoopsFor(1000)), 1.0);
}

TEST(HostTime, CountsNanosecondsOneTickEach)
{
    const uint64 first = getHostTimeNanos();
    std::this_thread::sleep_for(10ms);
    EXPECT_GE(getHostTimeNanos() - first, 10000000u);
    EXPECT_EQ(123456789u, hostTicksFromNanos(123456789));
}

} // namespace
} // namespace Quelmarsh
