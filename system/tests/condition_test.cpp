/*
 * Checks that waiters on a condition are woken by notifications, time out cleanly and lose no
 * wake-up. A waiter asks the shared flag under the mutex whether it must wait, and the flag counts
 * these questions. Tests start waiters on threads, use that count to learn that they have queued,
 * and then raise the flag and notify while holding the same mutex.
 */
#include "base/tests/finisheswithin.h"
#include "system/threading/condition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Quelmarsh::Threading
{
namespace
{

using namespace std::chrono_literals;

// A flag guarded by the test's mutex; counts how often waiters asked.
class Flag : public IConditionAccess
{
public:
    bool mustWait() override
    {
        ++asked;
        return !raised;
    }
    bool raised = false;
    int asked = 0;
};

class ConditionTest : public testing::Test
{
protected:
    // Waits until n waiters have queued (each asked the flag under the mutex).
    bool waitUntilAsked(int n)
    {
        // The deadline turns a waiter that never asks into a failed test instead of a hanging one.
        const auto deadline = std::chrono::steady_clock::now() + Testing::kPatience;
        for (;;)
        {
            mutex->lock();
            // The waiter asks while it holds the mutex and lets it go once it has queued. Seeing
            // the count with the mutex held therefore means that the waiter is in the queue.
            const bool enough = flag.asked >= n;
            mutex->unlock();
            if (enough) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    bool notify(bool all)
    {
        // Raising the flag and notifying under one lock leaves no gap: a waiter either sees the
        // raised flag or is already queued.
        MutexGuard guard(*mutex);
        flag.raised = true;
        return all ? condition->notifyAll() : condition->notifyOne();
    }

    std::unique_ptr<Mutex> mutex = Mutex::create();
    ConditionPtr condition = Condition::create();
    Flag flag;
};

TEST_F(ConditionTest, NoNeedToWaitReturnsFalseAtOnce)
{
    flag.raised = true;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(condition->waitFor(5000, mutex.get(), flag));
    EXPECT_FALSE(condition->wait(mutex.get(), flag));
    // This is below the limit of 5000 given to waitFor(), so a wait that ran until its timeout
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 4s);
    EXPECT_FALSE(condition->notifyOne()) << "nobody was queued";
    EXPECT_FALSE(condition->notifyAll());
}

TEST_F(ConditionTest, NotifyAllWakesEveryWaiter)
{
    std::atomic<int> woken{0};
    auto waiter = [&]
    {
        if (condition->wait(mutex.get(), flag)) ++woken;
    };
    std::thread first(waiter);
    std::thread second(waiter);
    ASSERT_TRUE(waitUntilAsked(2));
    EXPECT_TRUE(notify(true));
    first.join();
    second.join();
    EXPECT_EQ(woken, 2);
}

TEST_F(ConditionTest, ATimedOutWaiterSpendsNoLaterNotification)
{
    EXPECT_FALSE(condition->waitFor(20, mutex.get(), flag));

    bool woken = false;
    std::thread waiter([&] { woken = condition->waitFor(10000, mutex.get(), flag); });
    // The count goes on from the timed-out wait, which asked once, so 2 means that the second
    // waiter has asked too.
    ASSERT_TRUE(waitUntilAsked(2));
    // Only one waiter is notified. A record left behind by the timed-out wait would take this
    // notification and leave the thread asleep.
    EXPECT_TRUE(notify(false));
    waiter.join();
    EXPECT_TRUE(woken);
    MutexGuard guard(*mutex);
    EXPECT_FALSE(condition->notifyOne()) << "the timed-out record was withdrawn";
}

TEST_F(ConditionTest, NotificationRightAfterQueuingIsNotLost)
{
    // The notifier runs as soon as the waiter lets the mutex go, possibly before
    // the waiter blocks on its semaphore.
    for (int round = 0; round < 50; ++round)
    {
        // Resets both the raised state and the count. Otherwise the next waiter would see a raised
        // flag and return without queuing.
        flag = Flag();
        bool woken = false;
        std::thread waiter([&] { woken = condition->wait(mutex.get(), flag); });
        ASSERT_TRUE(waitUntilAsked(1));
        EXPECT_TRUE(notify(false));
        waiter.join();
        EXPECT_TRUE(woken);
    }
}

} // namespace
} // namespace Quelmarsh::Threading
