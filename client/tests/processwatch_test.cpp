/*
 * Checks when a process watch reports an end, with forked children as subjects: one killed while
 * it is watched, and one already reaped before the watch begins.
 */
#include "client/connection/platform/processwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Quelmarsh::Obrinet::ProcessWatchTests
{
namespace
{

// Polls every 10 ms and looks at the process before the clock, so one that has already ended
// passes whatever the limit.
bool endsWithin(const Platform::ProcessWatch& watch, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!watch.hasEnded())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ProcessWatch, SeesAKilledProcessEndBeforeItIsReaped)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::pause();
        ::_exit(0);
    }
    Platform::ProcessWatch watch;
    ASSERT_TRUE(watch.watch(child));
    EXPECT_FALSE(watch.hasEnded());
    ::kill(child, SIGKILL);
    // waitpid comes only afterwards, so the child is still a zombie and its pid still exists; the
    // watch must see the end regardless.
    EXPECT_TRUE(endsWithin(watch, std::chrono::seconds(30)));
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(watch.hasEnded());
}

TEST(ProcessWatch, NoProcessToWatch)
{
    Platform::ProcessWatch watch;
    EXPECT_FALSE(watch.hasEnded());
    EXPECT_FALSE(watch.watch(0));
    EXPECT_FALSE(watch.isWatching());
    EXPECT_FALSE(watch.hasEnded());

    // A process that has gone already counts as ended.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The same false as for pid 0, yet here the watch counts as watching and ended. The return
    // value alone does not tell the two apart.
    EXPECT_FALSE(watch.watch(child));
    EXPECT_TRUE(watch.isWatching());
    EXPECT_TRUE(watch.hasEnded());
}

} // namespace
} // namespace Quelmarsh::Obrinet::ProcessWatchTests
