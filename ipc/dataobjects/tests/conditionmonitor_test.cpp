/*
 * Checks a monitor whose predicate says whether there is still something to wait for. A wait
 * answers true when it blocked and was then woken with the predicate false, and false when there
 * was no need to wait or the time ran out. Waiters and notifier share a flag that is read and
 * changed under the monitor's mutex.
 */
#include "ipc/dataobjects/conditionmonitor.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <gtest/gtest.h>

#include <future>

namespace Quelmarsh::Threading
{
namespace
{

using IPC::Testing::eventually;
using IPC::Testing::kDeadline;

TEST(ConditionMonitor, AnswersFalseAtOnceWhenNothingIsToWaitForAndOnTimeOut)
{
    ConditionMonitor monitor;
    EXPECT_FALSE(monitor.waitFor(kWaitForever, [] { return false; }));
    EXPECT_FALSE(monitor.waitFor(10, [] { return true; }));
    EXPECT_EQ(monitor.waitingCount(), 0);
}

TEST(ConditionMonitor, NotifyAllWakesEveryQueuedWaiterUnderTheRecursiveMutex)
{
    ConditionMonitor monitor;
    bool open = false; // guarded by the monitor's mutex
    auto wait = [&] { return monitor.waitFor(kWaitForever, [&] { return !open; }); };
    std::future<bool> first = std::async(std::launch::async, wait);
    std::future<bool> second = std::async(std::launch::async, wait);
    // Both threads must be queued before the flag changes; a late one would find it open and
    // answer false.
    ASSERT_TRUE(eventually([&] { return monitor.waitingCount() == 2; }));

    {
        MutexGuard outer(monitor.mutex());
        MutexGuard inner(monitor.mutex()); // the holder may lock again
        open = true;
        monitor.notifyAll();
    }
    ASSERT_EQ(first.wait_for(kDeadline), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(monitor.waitingCount(), 0);
    EXPECT_FALSE(wait()); // open now: no wait
}

} // namespace
} // namespace Quelmarsh::Threading
