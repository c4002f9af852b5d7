#include "framework/services/threadcpumeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace Quelmarsh
{
namespace
{

constexpr int64 kPeriodMicros = 100000;

// The thread's own processor clock, read apart from the meter.
int64 threadClockMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The processor time a spinning thread used, whatever share of the processor a busy
// machine leaves it; on an idle machine that is about the wall time.
TEST(ThreadCpuMeter, SpinningCountsTheThreadsProcessorTime)
{
    const int64 clockStart = threadClockMicros();
    ThreadCpuMeter meter("spin");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    volatile uint64 sink = 0;
    while (threadClockMicros() - clockStart < kPeriodMicros && std::chrono::steady_clock::now() < deadline)
        sink = sink + 1;
    const int64 cpu = meter.elapsedCpu();
    const int64 wall = meter.elapsedWall();
    const int64 clockUsed = threadClockMicros() - clockStart;

    // Both clocks count the same time; the kernel hands them out with some rounding.
    constexpr int64 kSlack = 5000;
    EXPECT_GE(cpu, kPeriodMicros - kSlack);
    EXPECT_LE(cpu, clockUsed + kSlack);
    EXPECT_LE(cpu, wall + kSlack);
    int64 system = -1, user = -1;
    meter.elapsedTimes(system, user);
    EXPECT_GE(system, 0);
    EXPECT_GT(user, 0);
    EXPECT_GE(system + user, cpu);
    EXPECT_LE(meter.elapsedUser(), system + user + kSlack);
    const float load = meter.cpuLoad();
    EXPECT_GT(load, 0.0f);
    EXPECT_LE(load, 1.1f);
}

TEST(ThreadCpuMeter, SleepingUsesNearlyNothing)
{
    ThreadCpuMeter meter("sleep");
    std::this_thread::sleep_for(std::chrono::microseconds(kPeriodMicros));
    EXPECT_GE(meter.elapsedWall(), kPeriodMicros);
    EXPECT_LT(meter.cpuLoad(), 0.2f);
}

TEST(ThreadCpuMeter, RestartTakesNewStartReadings)
{
    ThreadCpuMeter meter;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GE(meter.elapsedWall(), 200000);
    const int64 beforeRestart = ThreadCpuMeter::nowMicros();
    meter.restart();
    const int64 elapsed = meter.elapsedWall();
    // Counted from the restart, not from the first start, however late this thread runs.
    EXPECT_LE(elapsed, ThreadCpuMeter::nowMicros() - beforeRestart);
    EXPECT_GE(ThreadCpuMeter::nowMicros(), meter.elapsedWall());
}

} // namespace
} // namespace Quelmarsh
