/*
 * Pushes tasks, delayed tasks, process exits and pipe reads through QueueMaster and checks where
 * each one runs or how it is turned away. A handle names a band and a queue; the tests get valid
 * ones from getMainQueue, getGlobalQueue and createQueue and build bad ones from a retired id. All
 * but the last test use a single worker, which makes the order of execution predictable. What a
 * worker finds out reaches the test thread through atomics or an EventLog, polled with waitUntil.
 * A refused task still has its completion called, so the pair of flags in Traced tells a run from
 * a discard.
 */
#include "client/dispatch/queuemaster.h"

#include "client/dispatch/group.h"
#include "client/dispatch/groupregistry.h"
#include "client/dispatch/tests/asyncio_testsupport.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::EventLog;
using Testing::Gate;
using Testing::OwnTaskPool;
using Testing::retiredQueueId;
using Testing::Traced;
using Testing::waitUntil;

using Testing::kSerialKind;
using Testing::kTenMinutes;

TEST(QueueMaster, MainQueueRunsOnlyWhenPumped)
{
    QueueMaster master("pump", 1, 0);
    std::atomic<int> ran{0};
    // Pushed from a worker: nothing wakes the main queue.
    master.push(*master.getGlobalQueue(0),
                createTask(
                    [&]
                    {
                        for (int i = 0; i < 3; ++i)
                            master.push(*master.getMainQueue(),
                                        createTask([&] { ran.fetch_add(1); }, false, true));
                    },
                    false, true));
    // The pushes happen on the worker, so the test has to wait for all three before a count of 0
    // proves that nothing ran them.
    ASSERT_TRUE(waitUntil([&] { return master.mainSerialQueue().taskCount() == 3; }));
    EXPECT_EQ(ran.load(), 0);

    // A time budget of 0 still runs one task, so the count goes from 0 to 1. The ten-minute budget
    // then takes the other two and returns as soon as the queue is empty, and the last call
    // returns false because it found nothing to run.
    EXPECT_TRUE(master.runMainQueue(0));
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(master.runMainQueue(kTenMinutes));
    EXPECT_EQ(ran.load(), 3);
    EXPECT_FALSE(master.runMainQueue(kTenMinutes));
}

TEST(QueueMaster, MainQueueIdAddressesTheMainQueueWhateverTheBand)
{
    QueueMaster master("main", 1, 0);
    Traced traced;
    // The handle pairs an arbitrary band, 99, with the main queue's id. The task must land in the
    // main queue all the same, so the id has to decide before the band is looked at.
    master.push({99, master.getMainQueue()->queueId}, traced.make());
    EXPECT_EQ(master.mainSerialQueue().taskCount(), 1);
    EXPECT_TRUE(master.runMainQueue(0));
    EXPECT_TRUE(traced.ran.load());
}

TEST(QueueMaster, RefusedTasksAreDiscardedFreedAndUncounted)
{
    // Declared before the master and so destroyed after it: the blocks of the master's tasks must
    // have a living pool to return to.
    OwnTaskPool own;
    QueueMaster master("refuse", 1, 0);
    const QueueHandle released = master.createQueue("released", kSerialKind, 1);
    master.releaseQueue(released);
    const uint64 retired = retiredQueueId();
    const QueueHandle unknownBand{retired, retired};
    const QueueHandle mainHandle = *master.getMainQueue();
    const QueueHandle global = *master.getGlobalQueue(2);

    // The main and the global handle accept plain tasks, so in their rows the barrier alone is the
    // reason for the refusal.
    const struct
    {
        const char* what;
        QueueHandle handle;
        bool barrier;
    } cases[] = {
        {"unknown band", unknownBand, false},
        {"released queue", released, false},
        {"barrier to the main queue", mainHandle, true},
        {"barrier to a global queue", global, true},
        {"barrier to an unknown band", unknownBand, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Traced traced;
        const bool queued = c.barrier ? master.pushBarrier(c.handle, traced.make(true))
                                      : master.push(c.handle, traced.make());
        EXPECT_FALSE(queued);
        // The completion must run even though the function never does, or whoever waits for the
        // task would wait forever.
        EXPECT_TRUE(traced.completed.load());
        EXPECT_FALSE(traced.ran.load());
        EXPECT_EQ(master.pool()->pendingTaskCount(), 0);
    }
    EXPECT_EQ(master.mainSerialQueue().taskCount(), 0);
    // With the workers ended, no pool thread can hold a block while they are counted. A full pool
    // has 500, so each of the five refused tasks gave its block back.
    master.stopWorkers();
    EXPECT_EQ(own.pool.availableBlocks(), 500);
}

TEST(QueueMaster, RefusedGroupMemberLeavesItsGroup)
{
    QueueMaster master("member", 1, 0);
    GroupRegistry registry;
    const std::shared_ptr<Group> group = registry.create();
    Traced traced;
    Task* task = traced.make();
    // The task joins the group before it is pushed, so the refusal has to undo the entry: the
    // count goes from 1 back to 0. Otherwise a wait on the group would never end; wait(0) only
    // looks and does not block.
    ASSERT_TRUE(group->enter(task));
    EXPECT_EQ(group->activeCount(), 1);
    const uint64 unknownBand = retiredQueueId();
    master.pushTasks({unknownBand, unknownBand}, {task});
    EXPECT_EQ(group->activeCount(), 0);
    EXPECT_TRUE(group->wait(0));
}

TEST(QueueMaster, TakesEveryFirstBandTaskBeforeAThirdBandTask)
{
    QueueMaster master("bands", 1, 0);
    Gate gate;
    // Holds the only worker inside a task until both bands are filled. Without it the worker could
    // start on band 2 before band 0 had anything to offer.
    master.push(*master.getGlobalQueue(1), createTask([&] { gate.waitAtIt(); }, false, true));
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));

    EventLog log;
    std::vector<Task*> first;
    std::vector<Task*> third;
    for (int i = 0; i < 10; ++i)
    {
        third.push_back(createTask([&log] { log.add("band 2"); }, false, true));
        first.push_back(createTask([&log] { log.add("band 0"); }, false, true));
    }
    // Band 2 is filled first, so running in push order would give the opposite of the expected
    // log: ten times "band 0", then ten times "band 2".
    master.pushTasks(*master.getGlobalQueue(2), third);
    master.pushTasks(*master.getGlobalQueue(0), first);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return log.all().size() == 20; }));
    std::vector<std::string> expected(10, "band 0");
    expected.insert(expected.end(), 10, "band 2");
    EXPECT_EQ(log.all(), expected);
}

TEST(QueueMaster, DelayedTaskRunsOnItsQueueAfterTheDelay)
{
    QueueMaster master("delay", 1, 0);
    const QueueHandle queue = master.createQueue("delayed", kSerialKind, 0);
    // 0 means that the task has not run yet. The id is read inside the task because currentWorker
    // describes the thread that calls it.
    std::atomic<uint64> queueOfTask{0};
    master.pushDelayedTask(
        queue, 20,
        createTask([&] { queueOfTask.store(master.pool()->currentWorker().queue->id()); }, false, true));
    ASSERT_TRUE(waitUntil([&] { return queueOfTask.load() != 0; }));
    EXPECT_EQ(queueOfTask.load(), queue.queueId);
    master.releaseQueue(queue);
}

TEST(QueueMaster, DelayedTaskOfAQueueReleasedMeanwhileIsDiscarded)
{
    QueueMaster master("delay", 1, 0);
    const QueueHandle queue = master.createQueue("released", kSerialKind, 0);
    Traced traced;
    // The queue still exists at this point, so the push is accepted. Ten minutes make sure that
    // the release comes before the timer fires, and the task is then dropped at firing time.
    master.pushDelayedTask(queue, kTenMinutes, traced.make());
    master.releaseQueue(queue);
    // Stopping fires the waiting timer at once.
    master.stopWorkers();
    EXPECT_TRUE(traced.completed.load());
    EXPECT_FALSE(traced.ran.load());
}

TEST(QueueMaster, DelayedTaskWithoutATimerIsDiscarded)
{
    QueueMaster master("delay", 1, 0);
    // A stopped pool takes no more timers. The task must be discarded before pushDelayedTask
    // returns, which is why the flags are read below without polling.
    master.stopWorkers();
    Traced traced;
    master.pushDelayedTask(*master.getGlobalQueue(0), 1, traced.make());
    EXPECT_TRUE(traced.completed.load());
    EXPECT_FALSE(traced.ran.load());
}

TEST(QueueMaster, QueueContextKeysAndUnknownBands)
{
    struct Factory final : IQueueContextFactory
    {
        std::shared_ptr<IQueueContext> createContext() override { return std::make_shared<IQueueContext>(); }
    };
    const auto factory = std::make_shared<Factory>();
    QueueMaster master("keys", 1, 0);
    const QueueHandle open = master.createQueue("open", kSerialKind, 1);
    const QueueHandle released = master.createQueue("released", kSerialKind, 1);
    master.releaseQueue(released);

    // Keys count up from 1, and 0 means failure. The attempt on the released queue fails but still
    // uses up key 2, while the unknown band uses none, so the next success gets 3.
    EXPECT_EQ(master.createQueueContext(open, factory), 1u);
    EXPECT_EQ(master.createQueueContext(released, factory), 0u);
    const uint64 unknownBand = retiredQueueId();
    EXPECT_EQ(master.createQueueContext({unknownBand, open.queueId}, factory), 0u); // uses no key
    EXPECT_EQ(master.createQueueContext(open, factory), 3u);
    EXPECT_TRUE(master.releaseQueueContext(open, 3));
    // -1 says that the band is unknown; 0 says that the queue was found but had no task to cancel.
    EXPECT_EQ(master.cancelTasks({unknownBand, open.queueId}), -1);
    EXPECT_EQ(master.cancelTasks(open), 0);
    // The bands are 0 to 2, so 3 is the first index out of range: there is no global queue for it,
    // and createQueue answers with an empty handle.
    EXPECT_EQ(master.getGlobalQueue(3), nullptr);
    EXPECT_EQ(master.createQueue("no band", kSerialKind, 3), QueueHandle{});
    master.releaseQueue(open);
}

TEST(QueueMaster, ProcessExitAndReadsArriveAsTasksOfTheNamedQueue)
{
    QueueMaster master("events", 1, 0);
    const QueueHandle queue = master.createQueue("events", kSerialKind, 1);
    std::atomic<uint64> exitQueue{0};
    std::atomic<uint64> readQueue{0};
    std::atomic<uint64> bytesRead{0};
    const auto queueOfRunningTask = [&] { return master.pool()->currentWorker().queue->id(); };

    const pid_t child = fork();
    // Only the forking thread exists in the child, and other threads may have held locks at the
    // fork. _exit ends it without running exit handlers or flushing copied output buffers.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // The child may already be gone by now. As a zombie it keeps its pid until it is waited for,
    // so the monitor must report an exit that came before it was added.
    EXPECT_NE(master.addProcessExitMonitor(static_cast<uint64>(child), queue,
                                           [&] { exitQueue.store(queueOfRunningTask()); }),
              0u);

    Quelmarsh::Dispatcher::Testing::DescriptorPair ends =
        Quelmarsh::Dispatcher::Testing::DescriptorPair::pipe();
    AsyncIO::Channel::Data* channel = master.openIOChannel({ends.first, 2, 0});
    ASSERT_NE(channel, nullptr);
    // Zero-filled, so the three bytes read are followed by a terminator and the buffer can be
    // compared as a string.
    char buffer[8] = {};
    // The read starts on an empty pipe and asks for 8 bytes, but the 3 written later are enough to
    // complete it.
    ASSERT_TRUE(master.asyncIORead({channel, buffer, sizeof buffer}, queue,
                                   [&](const AsyncIO::ReadResponse& response)
                                   {
                                       // Stored before readQueue, which is what the test waits
                                       // for: once that is set, the byte count is there too.
                                       bytesRead.store(response.transferred);
                                       readQueue.store(queueOfRunningTask());
                                   }));
    ASSERT_EQ(write(ends.second, "abc", 3), 3);

    EXPECT_TRUE(waitUntil([&] { return exitQueue.load() != 0 && readQueue.load() != 0; }));
    EXPECT_EQ(exitQueue.load(), queue.queueId);
    EXPECT_EQ(readQueue.load(), queue.queueId);
    EXPECT_EQ(bytesRead.load(), 3u);
    EXPECT_EQ(std::string(buffer), "abc");
    EXPECT_TRUE(master.closeIOChannel(channel));
    // Collects the child only after the wait for its exit report, so the test does not give up the
    // pid while it is being watched.
    waitpid(child, nullptr, 0);
    master.releaseQueue(queue);
}

TEST(QueueMaster, WithoutWorkersEventsAreRefusedAndTheCallerRunsTasks)
{
    QueueMaster master("none", 0, 0);
    EXPECT_FALSE(master.hasWorkers());
    EXPECT_EQ(master.addProcessExitMonitor(1, *master.getGlobalQueue(0), [] {}), 0u);
    EXPECT_EQ(master.openIOChannel({0, 2, 0}), nullptr);
    // A plain bool is enough, since the task runs on this very thread inside
    // runTaskOnCallingThread.
    bool ran = false;
    master.push(*master.getGlobalQueue(1), createTask([&] { ran = true; }, false, true));
    EXPECT_EQ(master.pool()->pendingTaskCount(), 1);
    EXPECT_TRUE(master.runTaskOnCallingThread());
    EXPECT_TRUE(ran);
    EXPECT_EQ(master.pool()->pendingTaskCount(), 0);
    EXPECT_FALSE(master.runTaskOnCallingThread());
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
