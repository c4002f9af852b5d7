/*
 * Runs the watcher against real child processes that stand in for the parent, since a test cannot
 * end its own parent. One case starts the thread and kills the child while it is watched; the
 * other calls run directly, so its early exits can be checked by their results.
 */
#include "registry/application/parentprocesswatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Quelmarsh::MediaRemote
{
namespace
{

using namespace std::chrono_literals;

// The watcher's thread calls in here while the test reads the counters, hence the atomics.
// Clearing the flag in stop matches an owner whose run has ended.
struct Owner final : ParentProcessWatcher::ICallback
{
    bool isRunning() override { return running.load(); }
    void stop() override
    {
        stops++;
        running = false;
    }

    std::atomic<bool> running{true};
    std::atomic<int> stops{0};
};

pid_t startSleeper()
{
    pid_t child = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "600";
    char* arguments[] = {program, seconds, nullptr};
    return posix_spawn(&child, program, nullptr, nullptr, arguments, environ) == 0 ? child : 0;
}

// Killing is not enough: until waitpid has collected the child, its id still names a process.
void endChild(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

bool becomesTrueWithin(std::chrono::seconds limit, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(ParentProcessWatcher, StopsTheOwnerWhenTheWatchedProcessEnds)
{
    const pid_t parent = startSleeper();
    ASSERT_NE(parent, 0);
    // Declared before the watcher, so it is destroyed after it: the watcher's destructor waits for
    // a thread that still uses the owner.
    Owner owner;
    ParentProcessWatcher watcher(&owner, parent);
    ASSERT_EQ(watcher.start(), 0);
    std::this_thread::sleep_for(20ms); // time for a first look: a running parent never stops the owner
    EXPECT_EQ(owner.stops, 0) << "the parent still runs";

    endChild(parent);
    EXPECT_TRUE(becomesTrueWithin(30s, [&] { return owner.stops.load() == 1; }));
    EXPECT_TRUE(watcher.join());
    EXPECT_EQ(owner.stops, 1);
}

TEST(ParentProcessWatcher, EndsAtOnceWithoutARunningOwnerAndStopsForAParentGoneBeforehand)
{
    ParentProcessWatcher orphan(nullptr, getppid());
    EXPECT_EQ(orphan.run(), -1);

    Owner idle;
    idle.running = false;
    ParentProcessWatcher notRunning(&idle, getppid());
    EXPECT_EQ(notRunning.run(), 0);
    EXPECT_EQ(idle.stops, 0);

    const pid_t gone = startSleeper();
    ASSERT_NE(gone, 0);
    endChild(gone); // reaped: the id names no process any more
    Owner owner;
    // Opening the process fails with ESRCH, which the constructor remembers, so the first look
    // reports the parent gone without waiting.
    ParentProcessWatcher late(&owner, gone);
    EXPECT_EQ(late.run(), 0);
    EXPECT_EQ(owner.stops, 1);
}

} // namespace
} // namespace Quelmarsh::MediaRemote
