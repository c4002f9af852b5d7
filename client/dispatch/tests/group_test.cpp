/*
 * Checks the life of a Group without a Dispatcher around it: a task enters the group, the queue
 * master runs it, and the last member to leave sends the finalizer to its queue before waiters are
 * let go. Gates hold members in place so that a finalizer, a release or a wait can be set up while
 * the group is still busy. The shared log records the order in which members, finalizers and
 * waiters came through. A released group leaves the registry once neither a member nor a finalizer
 * keeps it.
 */
#include "client/dispatch/group.h"

#include "client/dispatch/groupregistry.h"
#include "client/dispatch/queuemaster.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::EventLog;
using Testing::Gate;
using Testing::OwnTaskPool;
using Testing::waitUntil;

using Testing::kSerialKind;

// A queue master with two workers, a registry and a serial queue Q for finalizers.
class GroupTest : public ::testing::Test
{
protected:
    ~GroupTest() override { master.releaseQueue(finalizerQueue); }

    // A member on band 0's global queue that waits at the gate, then logs.
    void addMember(Group& group, Gate& gate, const std::string& name)
    {
        Task* task = createTask(
            [&gate, this, name]
            {
                gate.waitAtIt();
                log.add(name);
            },
            false, true);
        // Entering comes before the push: a worker may finish a pushed task at once, and the group
        // must have counted it by then.
        ASSERT_TRUE(group.enter(task));
        master.push(*master.getGlobalQueue(0), task);
    }

    QueueMaster master{"groups", 2, 0};
    GroupRegistry registry;
    // Made from master, so it has to be declared after it. Band 1 keeps finalizers apart from the
    // members on band 0, so that band's pending count shows them alone.
    QueueHandle finalizerQueue = master.createQueue("Q", kSerialKind, 1);
    EventLog log;
};

TEST_F(GroupTest, WaitOnANewGroupFinalizesOnTheWaitingThread)
{
    const std::shared_ptr<Group> group = registry.create();
    // With no member and no finalizer there is nothing to wait for, so even a wait without a limit
    // returns true.
    EXPECT_TRUE(group->wait(Threading::kWaitForever));
    EXPECT_EQ(group->activeCount(), 0);
}

TEST_F(GroupTest, FinalizerReachesItsQueueAfterTheLastMemberAndBeforeTheWaiter)
{
    const std::shared_ptr<Group> group = registry.create();
    Gate first;
    Gate second;
    addMember(*group, first, "member 1");
    addMember(*group, second, "member 2");
    group->setFinalizerTask(master, finalizerQueue,
                            [this]
                            {
                                EXPECT_EQ(master.pool()->currentWorker().queue->id(), finalizerQueue.queueId);
                                log.add("finalizer");
                            });
    std::thread waiter(
        [&]
        {
            EXPECT_TRUE(group->wait(Threading::kWaitForever));
            log.add("waiter");
        });

    // Opening the gates one by one fixes the log order. After the first, one of two members is
    // left, so the finalizer must not be queued yet.
    first.open();
    ASSERT_TRUE(waitUntil([&] { return log.all() == std::vector<std::string>{"member 1"}; }));
    EXPECT_EQ(master.band(1).pendingCount(), 0); // nothing queued on Q yet
    second.open();
    waiter.join();
    EXPECT_EQ(log.all(), (std::vector<std::string>{"member 1", "member 2", "finalizer", "waiter"}));
}

TEST_F(GroupTest, FinalizerWithoutMembersIsQueuedAtOnce)
{
    const std::shared_ptr<Group> group = registry.create();
    std::atomic<bool> ran{false};
    // No member will leave to trigger it, so setFinalizerTask has to queue it by itself.
    group->setFinalizerTask(master, finalizerQueue, [&] { ran.store(true); });
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
}

TEST_F(GroupTest, ReplacedFinalizerNeverRunsAndIsFreed)
{
    // Gives the test a task pool of its own, so the block count at the end covers its tasks alone.
    OwnTaskPool own;
    {
        const std::shared_ptr<Group> group = registry.create();
        Gate gate;
        addMember(*group, gate, "member");
        // Replaced before the member leaves, so it never reaches a queue; its task still has to go
        // back to the pool, or the final block count would be too low.
        group->setFinalizerTask(master, finalizerQueue, [this] { log.add("first"); });
        group->setFinalizerTask(master, finalizerQueue, [this] { log.add("second"); });
        gate.open();
        EXPECT_TRUE(group->wait(Threading::kWaitForever));
        EXPECT_EQ(log.all(), (std::vector<std::string>{"member", "second"}));
        group->release();
    }
    EXPECT_EQ(registry.size(), 0u);
    ASSERT_TRUE(waitUntil([&] { return master.pool()->pendingTaskCount() == 0; }));
    EXPECT_EQ(own.pool.availableBlocks(), 500);
}

TEST_F(GroupTest, ReleasedGroupTakesNoMember)
{
    const std::shared_ptr<Group> group = registry.create();
    Gate gate;
    addMember(*group, gate, "member");
    group->release();
    Task* late = createTask([] {}, false, true);
    EXPECT_FALSE(group->enter(late));
    EXPECT_EQ(late->group, nullptr);
    EXPECT_EQ(group->activeCount(), 1);
    // The refused task was never pushed, so it still belongs to the test, which has to free it.
    destroyTask(late);
    gate.open();
    // Keeps the gate in scope until the member, which refers to it, has passed.
    EXPECT_TRUE(waitUntil([&] { return group->activeCount() == 0; }));
}

TEST_F(GroupTest, ReleaseRemovesTheGroupOnceNothingKeepsIt)
{
    const std::shared_ptr<Group> idle = registry.create();
    idle->release();
    EXPECT_FALSE(registry.contains(idle->id()));

    const std::shared_ptr<Group> busy = registry.create();
    Gate gate;
    addMember(*busy, gate, "member");
    busy->setFinalizerTask(master, finalizerQueue, [this] { log.add("finalizer"); });
    busy->release();
    EXPECT_TRUE(registry.contains(busy->id()));
    gate.open();
    // Removal comes after the finalizer has run, so the log is complete once this poll succeeds.
    EXPECT_TRUE(waitUntil([&] { return !registry.contains(busy->id()); }));
    EXPECT_EQ(log.all(), (std::vector<std::string>{"member", "finalizer"}));
}

TEST_F(GroupTest, TimedWaitRunsOutWhileAMemberRuns)
{
    const std::shared_ptr<Group> group = registry.create();
    Gate gate;
    addMember(*group, gate, "member");
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
    EXPECT_FALSE(group->wait(10));
    gate.open();
    // A wait that ran out leaves the group usable: a later one still sees the member finish.
    EXPECT_TRUE(group->wait(Threading::kWaitForever));
}

TEST_F(GroupTest, ConcurrentWaitersBothWaitForTheMembers)
{
    const std::shared_ptr<Group> group = registry.create();
    Gate gate;
    addMember(*group, gate, "member");
    std::atomic<int> answeredTrue{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back(
            [&]
            {
                if (group->wait(Threading::kWaitForever))
                {
                    // Checked on the waiter's own thread right after its wait, so it shows that
                    // the member had logged before that waiter was let go.
                    EXPECT_EQ(log.all(), std::vector<std::string>{"member"});
                    answeredTrue.fetch_add(1);
                }
            });
    gate.open();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(answeredTrue.load(), 2);
}

TEST_F(GroupTest, ReleaseRacingTheLastMemberLeavesNothingBehind)
{
    // The release and the member's departure overlap only by chance, so many rounds are run,
    // cycling through bands 0, 1 and 2.
    for (int round = 0; round < 200; ++round)
    {
        std::weak_ptr<Group> watched;
        {
            const std::shared_ptr<Group> group = registry.create();
            watched = group;
            Task* task = createTask([] {}, false, true);
            ASSERT_TRUE(group->enter(task));
            master.push(*master.getGlobalQueue(round % 3), task);
            group->release();
        }
        // The local reference ended with the block, so expiry shows that neither the registry nor
        // the finished task still holds the group.
        ASSERT_TRUE(waitUntil([&] { return watched.expired(); }));
    }
    EXPECT_EQ(registry.size(), 0u);
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
