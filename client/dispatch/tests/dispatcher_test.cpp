/*
 * Exercises Dispatcher on worker threads: queues, sync and async calls, barriers, groups, apply,
 * queue contexts, shutdown listeners and the global instance. The worker count passed to a
 * dispatcher is part of the setup: with one worker held at a Gate, later tasks stay queued, so a
 * cancel or a wait can be observed before they run. The thread that runs the test body counts as
 * the main thread, so main queue functions run on it when it pumps, waits on a group or shuts
 * down. Plain locals are read after a sync, apply, wait or join has returned.
 */
#include "client/dispatch/dispatcher.h"

#include "client/dispatch/globaldispatcher.h"
#include "client/dispatch/group.h"
#include "client/dispatch/objectpool.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::EventLog;
using Testing::Gate;
using Testing::retiredQueueId;
using Testing::waitUntil;

using Testing::kSerialKind;
// Lets two workers take chunks of the same queue at once, where a serial queue would run them one
// by one.
constexpr int32 kConcurrentKind = 1;

// Each test leaves the task pool as it found it: not installed, at its first size.
class DispatcherTest : public ::testing::Test
{
protected:
    // Runs once the test body has returned, so a Dispatcher declared there is already destroyed
    // when the pool is reset and trimmed.
    void TearDown() override
    {
        setTaskPool(nullptr);
        processTaskPool().trim();
    }

    static void waitForWorkers(Dispatcher& dispatcher, int32 count)
    {
        ASSERT_TRUE(waitUntil([&] { return dispatcher.master().liveThreadCount() == count; }));
    }
};

// The expected ids hold only in a process that has built no dispatcher before, hence the child
// process. The main queue takes 1 and bands 0, 1 and 2 take 2, 3 and 4; a global queue's handle
// carries its band's id in both fields, so band 1 gives {3, 3}.
TEST(DispatcherProcess, QueueIdsOfAFreshProcess)
{
    // This style starts the test binary anew for the child instead of only forking, so ids used up
    // by earlier tests don't carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto idsAsExpected = []
    {
        Dispatcher dispatcher("fresh", 1, 0);
        const QueueMaster& master = dispatcher.master();
        return dispatcher.getMainQueue()->queueId == 1 && dispatcher.getMainQueue()->bandId == 1 &&
               master.band(0).bandId() == 2 && master.band(1).bandId() == 3 && master.band(2).bandId() == 4 &&
               *dispatcher.getGlobalQueue(1) == QueueHandle{3, 3};
    };
    // The lambda is called inside the statement so that its Dispatcher is built in the child
    // alone. _Exit skips static destructors and exit handlers, which leaves the comparison as the
    // only thing that decides the exit code.
    EXPECT_EXIT(std::_Exit(idsAsExpected() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(DispatcherTest, MainQueueRunsOnTheMainThreadOnly)
{
    Dispatcher dispatcher("main", 1, 0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        dispatcher.async(dispatcher.getMainQueue(), [&] { ran.fetch_add(1); });

    // Starts at -1 so that the poll below can tell "no answer yet" from 0 for false and 1 for
    // true.
    std::atomic<int> answerOnWorker{-1};
    dispatcher.async(dispatcher.getGlobalQueue(0),
                     [&] { answerOnWorker.store(dispatcher.runMainQueue(0) ? 1 : 0); });
    ASSERT_TRUE(waitUntil([&] { return answerOnWorker.load() != -1; }));
    EXPECT_EQ(answerOnWorker.load(), 0);
    EXPECT_EQ(ran.load(), 0);

    // An argument of 0 still runs one function, but no more than one: ran goes from 0 to 1 with
    // two left. The calls with 60000 finish those two, and the last one answers false.
    EXPECT_TRUE(dispatcher.runMainQueue(0));
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(dispatcher.runMainQueue(60000));
    EXPECT_FALSE(dispatcher.runMainQueue(60000));
    EXPECT_EQ(ran.load(), 3);
}

TEST_F(DispatcherTest, SyncRunsInlineOnTheMainQueueAndWaitsElsewhere)
{
    Dispatcher dispatcher("sync", 1, 0);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    // The main thread is the caller here, so a queued function would wait for the very thread that
    // waits for it; sync has to call it in place.
    dispatcher.sync(dispatcher.getMainQueue(), [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);

    QueueHandle* queue = dispatcher.createQueue("serial", kSerialKind, 0);
    // A plain int is enough: both calls return after their function has run on the worker, so its
    // write is visible here.
    int value = 0;
    dispatcher.sync(queue, [&] { value = 1; });
    dispatcher.syncBarrier(queue, [&] { value = 2; });
    EXPECT_EQ(value, 2);
    dispatcher.releaseQueue(queue);
}

TEST_F(DispatcherTest, SyncThatCannotBeQueuedReturnsWithoutRunning)
{
    Dispatcher dispatcher("refuse", 1, 0);
    const uint64 retired = retiredQueueId();
    // Both fields hold an id that no band answers to, so the calls given this handle find nothing
    // to queue on.
    const QueueHandle unknownBand{retired, retired};
    bool ran = false;
    // A sync whose task no queue took must return at once, since nothing would ever wake it. The
    // barrier calls below are refused for another reason: they name a global queue and the main
    // queue.
    dispatcher.sync(&unknownBand, [&] { ran = true; });
    dispatcher.syncBarrier(dispatcher.getGlobalQueue(0), [&] { ran = true; });
    dispatcher.asyncBarrier(dispatcher.getMainQueue(), [&] { ran = true; });
    EXPECT_FALSE(dispatcher.runMainQueue(0));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(dispatcher.cancelTasks(&unknownBand));
    EXPECT_TRUE(dispatcher.cancelTasks(dispatcher.getGlobalQueue(0)));
    // A refused task must not stay counted as pending, or a later wait for the count to reach 0
    // would never end.
    EXPECT_EQ(dispatcher.master().pool()->pendingTaskCount(), 0);
}

TEST_F(DispatcherTest, CancelledSyncReturns)
{
    Dispatcher dispatcher("cancel", 1, 0);
    QueueHandle* queue = dispatcher.createQueue("serial", kSerialKind, 1);
    Gate gate;
    // Holds the only worker and the serial queue, so the sync queued next cannot start before it
    // is cancelled.
    dispatcher.async(queue, [&] { gate.waitAtIt(); });
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));

    std::atomic<bool> ran{false};
    // Needs its own thread because sync blocks its caller, while this thread has to do the
    // cancelling.
    std::thread caller([&] { dispatcher.sync(queue, [&] { ran.store(true); }); });
    const std::shared_ptr<Queue> serial = dispatcher.master().band(1).findQueue(queue->queueId);
    // The running gate task is not in this count, so 1 means that the sync's task is queued.
    // Cancelling earlier could miss it.
    ASSERT_TRUE(waitUntil([&] { return serial->taskCount() == 1; }));
    EXPECT_TRUE(dispatcher.cancelTasks(queue));
    // The gate is still closed, so this join can end only because the cancel itself released the
    // waiting caller.
    caller.join();
    EXPECT_FALSE(ran.load());
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return dispatcher.master().pool()->pendingTaskCount() == 0; }));
    dispatcher.releaseQueue(queue);
}

// Cancelled members leave their group once: the wait ends and the finalizer runs, on a
// queue of the cancelled queue's own band.
TEST_F(DispatcherTest, CancelledGroupMembersLeaveTheirGroup)
{
    for (const bool alsoRelease : {false, true})
    {
        SCOPED_TRACE(alsoRelease ? "cancelAndReleaseQueue" : "cancelTasks");
        Dispatcher dispatcher("members", 1, 0);
        QueueHandle* queue = dispatcher.createQueue("members", kSerialKind, 0);
        QueueHandle* finalizerQueue = dispatcher.createQueue("finalizer", kSerialKind, 0);
        GroupHandle* group = dispatcher.createGroup();
        // The handle holds only a weak pointer; locking it gives the Group itself, whose wait
        // takes a time limit and whose count can be read.
        const std::shared_ptr<Group> target = group->group.lock();
        Gate gate;
        dispatcher.async(queue, [&] { gate.waitAtIt(); });
        // With the one worker held, the three members added next stay queued until they are
        // cancelled.
        ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
        std::atomic<int> membersRan{0};
        for (int i = 0; i < 3; ++i)
            dispatcher.asyncInGroup(queue, group, [&] { membersRan.fetch_add(1); });
        std::atomic<int> finalized{0};
        dispatcher.notifyGroup(group, finalizerQueue, [&] { finalized.fetch_add(1); });

        if (alsoRelease)
            dispatcher.cancelAndReleaseQueue(queue);
        else
            EXPECT_TRUE(dispatcher.cancelTasks(queue));
        // The finalizer needs the worker that the gate holds, so the gate has to open before the
        // wait.
        gate.open();
        // The limit turns a member that never left its group into a failed check instead of a
        // hang.
        EXPECT_TRUE(target->wait(30000));
        EXPECT_EQ(target->activeCount(), 0);
        // Three members leave, but only the departure that brings the count to 0 may queue the
        // finalizer, so it runs once and not three times. It has run by the time the wait returns.
        EXPECT_EQ(finalized.load(), 1);
        EXPECT_EQ(membersRan.load(), 0);
        EXPECT_TRUE(waitUntil([&] { return dispatcher.master().pool()->pendingTaskCount() == 0; }));
        EXPECT_EQ(dispatcher.master().band(0).pendingCount(), 0);

        dispatcher.releaseGroup(group);
        EXPECT_EQ(dispatcher.groupRegistry().size(), 0u);
        // cancelAndReleaseQueue has already given up this handle, so only the other round releases
        // it.
        if (!alsoRelease) dispatcher.releaseQueue(queue);
        dispatcher.releaseQueue(finalizerQueue);
    }
}

// A member still queued when the dispatcher goes leaves a group that is still there,
// and the finalizer it would queue is discarded.
TEST_F(DispatcherTest, MembersQueuedAtTeardownLeaveLiveGroups)
{
    // Lives outside the block because the queued functions refer to it until the dispatcher has
    // discarded them.
    std::atomic<int> ran{0};
    {
        Dispatcher dispatcher("teardown", 1, 0);
        GroupHandle* group = dispatcher.createGroup();
        // Nothing in this block pumps the main queue, so the member is still queued when the
        // dispatcher is destroyed.
        dispatcher.asyncInGroup(dispatcher.getMainQueue(), group, [&] { ran.fetch_add(1); });
        dispatcher.notifyGroup(group, dispatcher.getGlobalQueue(0), [&] { ran.fetch_add(1); });
        dispatcher.releaseGroup(group);
        // The released group stays registered because its queued member still keeps it.
        EXPECT_EQ(dispatcher.groupRegistry().size(), 1u);
    }
    EXPECT_EQ(ran.load(), 0);
}

// Notes each context it made, with the count asked for, and the chunk size it answers.
class ChunkProvider final : public IApplyContextProvider
{
public:
    explicit ChunkProvider(uint32 chunkSize) : chunkSize(chunkSize) {}

    // Numbers the contexts in the order they are asked for: the first maps to 0, the second to 1.
    // That number later stands for the chunk in call.
    std::shared_ptr<IApplyContext> createApplyContext(uint64 indexCount) override
    {
        std::lock_guard guard(mutex);
        auto context = std::make_shared<IApplyContext>();
        asked.push_back(indexCount);
        order[context.get()] = asked.size() - 1;
        return context;
    }
    uint32 getChunkSize() override { return chunkSize; }

    // Records the call; the context tells the chunk.
    void call(uint64 index, const std::shared_ptr<IApplyContext>& context)
    {
        std::lock_guard guard(mutex);
        // Throws for a context this provider did not make, so a null or mixed-up context cannot
        // pass as a chunk.
        const size_t chunk = order.at(context.get());
        // Two workers may reach the chunks out of order. If the first call seen belongs to chunk
        // 3, the list grows to four entries and the earlier ones are filled later.
        if (chunks.size() <= chunk) chunks.resize(chunk + 1);
        chunks[chunk].push_back(index);
    }

    const uint32 chunkSize;
    // Guards asked, order and chunks while workers call in. The tests read them without it, after
    // apply has returned.
    std::mutex mutex;
    std::vector<uint64> asked;
    std::map<const IApplyContext*, size_t> order;
    std::vector<std::vector<uint64>> chunks;
};

TEST_F(DispatcherTest, ApplySplitsTheRangeIntoChunks)
{
    Dispatcher dispatcher("apply", 2, 0);
    // The table's default splits are for two workers, so both must be live before the first apply.
    waitForWorkers(dispatcher, 2);
    QueueHandle* queue = dispatcher.createQueue("concurrent", kConcurrentKind, 0);
    using Chunks = std::vector<std::vector<uint64>>;
    // With the default choice 10 indexes become five pairs and 3 become single indexes; a chunk
    // size of 4 cuts 10 into 4, 4 and 2.
    const struct
    {
        uint64 count;
        uint32 chunkSize; // 0: the dispatcher's choice
        Chunks expected;
    } cases[] = {
        {10, 0, Chunks{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}},
        {3, 0, Chunks{{0}, {1}, {2}}},
        {10, 4, Chunks{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        ChunkProvider provider(c.chunkSize);
        dispatcher.apply(queue, &provider, c.count,
                         [&](uint64 index, const std::shared_ptr<IApplyContext>& context)
                         { provider.call(index, context); });
        EXPECT_EQ(provider.chunks, c.expected);
        // The provider is asked once per chunk and with the full chunk size, even for a shorter
        // last chunk: the third case asks for 4, 4 and 4 although {8, 9} has two indexes.
        EXPECT_EQ(provider.asked, std::vector<uint64>(c.expected.size(), c.expected.front().size()));
    }

    std::atomic<uint64> sum{0};
    dispatcher.apply(queue, nullptr, 100,
                     [&](uint64 index, const std::shared_ptr<IApplyContext>& context)
                     {
                         EXPECT_EQ(context, nullptr);
                         // Adds 1 so that index 0 counts too: the indexes 0 to 99 then give 1 + 2
                         // + ... + 100 = 5050, and a skipped index would lower it.
                         sum.fetch_add(index + 1);
                     });
    EXPECT_EQ(sum.load(), 5050u);
    ChunkProvider none(0);
    // An empty range asks for no context and makes no call; a single call would set sum to 0 and
    // fail the check below.
    dispatcher.apply(queue, &none, 0, [&](uint64, const std::shared_ptr<IApplyContext>&) { sum.store(0); });
    EXPECT_TRUE(none.asked.empty());
    EXPECT_EQ(sum.load(), 5050u);
    dispatcher.releaseQueue(queue);
}

TEST_F(DispatcherTest, ApplyOnTheMainQueueRunsInlineInOrder)
{
    Dispatcher dispatcher("apply", 1, 0);
    // The chunk size of 3 has no effect on the main queue: the range runs as one piece, so the
    // provider is asked once for 10 and not four times for 3.
    ChunkProvider provider(3);
    std::vector<uint64> indexes;
    dispatcher.apply(dispatcher.getMainQueue(), &provider, 10,
                     [&](uint64 index, const std::shared_ptr<IApplyContext>&) { indexes.push_back(index); });
    EXPECT_EQ(indexes, (std::vector<uint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(provider.asked, std::vector<uint64>{10});
}

TEST_F(DispatcherTest, ApplyFromAWorkerHelpsWithItsChunks)
{
    Dispatcher dispatcher("apply", 1, 0);
    waitForWorkers(dispatcher, 1);
    std::atomic<uint64> calls{0};
    std::atomic<bool> done{false};
    // The one worker runs the apply and, meanwhile, its chunks.
    dispatcher.async(dispatcher.getGlobalQueue(1),
                     [&]
                     {
                         dispatcher.apply(dispatcher.getGlobalQueue(1), nullptr, 10,
                                          [&](uint64, const std::shared_ptr<IApplyContext>&)
                                          { calls.fetch_add(1); });
                         done.store(true);
                     });
    // If apply merely slept until its chunks were done, the only worker would be asleep with them
    // still queued, and this poll would time out.
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(calls.load(), 10u);
}

TEST_F(DispatcherTest, WithoutWorkersTheCallerRunsBackgroundWork)
{
    {
        Dispatcher dispatcher("none", 0, 0);
        // Needs no lock: without workers the calls come on this thread, one after the other.
        std::vector<uint64> indexes;
        dispatcher.apply(dispatcher.getGlobalQueue(0), nullptr, 10,
                         [&](uint64 index, const std::shared_ptr<IApplyContext>&)
                         { indexes.push_back(index); });
        EXPECT_EQ(indexes, (std::vector<uint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        bool synced = false;
        dispatcher.sync(dispatcher.getGlobalQueue(2), [&] { synced = true; });
        EXPECT_TRUE(synced);
        GroupHandle* group = dispatcher.createGroup();
        dispatcher.asyncInGroup(dispatcher.getGlobalQueue(1), group, [] {});
        // Can return only if this thread runs the member, since no worker exists to do it.
        dispatcher.waitGroup(group);
        dispatcher.releaseGroup(group);
    } // shuts down here
    // Getting here is the check: the shutdown above ended without any worker to rely on.
    SUCCEED();
}

TEST_F(DispatcherTest, CancellingTheQueueOfARunningApplySkipsItsWaitingChunks)
{
    Dispatcher dispatcher("apply", 2, 0);
    // Being serial, the queue runs one chunk at a time, so holding the first keeps the others from
    // starting.
    QueueHandle* queue = dispatcher.createQueue("serial", kSerialKind, 0);
    Gate gate;
    std::atomic<int> calls{0};
    // One index per chunk turns the range of 4 into four chunks: index 0 stops at the gate and 1,
    // 2 and 3 wait behind it.
    ChunkProvider provider(1);
    std::thread caller(
        [&]
        {
            dispatcher.apply(queue, &provider, 4,
                             [&](uint64 index, const std::shared_ptr<IApplyContext>&)
                             {
                                 calls.fetch_add(1);
                                 if (index == 0) gate.waitAtIt();
                             });
        });
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
    EXPECT_TRUE(dispatcher.cancelTasks(queue));
    gate.open();
    // apply still has to return, so the three cancelled chunks must count as finished although
    // their function was never called.
    caller.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(waitUntil([&] { return dispatcher.master().pool()->pendingTaskCount() == 0; }));
    dispatcher.releaseQueue(queue);
}

TEST_F(DispatcherTest, QueueContextsBelongToTheRunningQueue)
{
    struct Value final : IQueueContext
    {
    };
    struct Factory final : IQueueContextFactory
    {
        std::shared_ptr<IQueueContext> createContext() override { return std::make_shared<Value>(); }
    };
    Dispatcher dispatcher("contexts", 1, 0);
    QueueHandle* queue = dispatcher.createQueue("serial", kSerialKind, 0);
    // Registers a factory, not a context; tasks use the key to ask for the context of the queue
    // they run on.
    const uint64 key = dispatcher.createQueueContext(queue, std::make_shared<Factory>());
    EXPECT_EQ(key, 1u);
    std::shared_ptr<IQueueContext> first;
    std::shared_ptr<IQueueContext> second;
    dispatcher.sync(queue, [&] { first = dispatcher.getQueueContext(key); });
    dispatcher.sync(queue, [&] { second = dispatcher.getQueueContext(key); });
    EXPECT_NE(first, nullptr);
    // The second task gets the object the first one got, so the context is made once for the queue
    // and then kept.
    EXPECT_EQ(first, second);
    // This thread is running no queue at this point, so the same key finds nothing here even
    // though the context exists.
    EXPECT_EQ(dispatcher.getQueueContext(key), nullptr);
    EXPECT_TRUE(dispatcher.releaseQueueContext(queue, key));
    dispatcher.releaseQueue(queue);
}

TEST_F(DispatcherTest, WaitGroupOnEachKindOfThread)
{
    Dispatcher dispatcher("wait", 1, 0);
    waitForWorkers(dispatcher, 1);

    // Main thread: the member is on the main queue, which the wait keeps running.
    GroupHandle* onMain = dispatcher.createGroup();
    // No atomic is needed: the member runs on this same thread, inside waitGroup.
    bool mainMemberRan = false;
    dispatcher.asyncInGroup(dispatcher.getMainQueue(), onMain, [&] { mainMemberRan = true; });
    dispatcher.waitGroup(onMain);
    EXPECT_TRUE(mainMemberRan);
    dispatcher.releaseGroup(onMain);

    // The one worker: the member waits behind the waiting task, which runs it.
    GroupHandle* onWorker = dispatcher.createGroup();
    std::atomic<bool> workerWaited{false};
    dispatcher.async(dispatcher.getGlobalQueue(0),
                     [&]
                     {
                         dispatcher.waitGroup(onWorker);
                         workerWaited.store(true);
                     });
    dispatcher.asyncInGroup(dispatcher.getGlobalQueue(0), onWorker, [] {});
    ASSERT_TRUE(waitUntil([&] { return workerWaited.load(); }));
    dispatcher.releaseGroup(onWorker);

    // Any other thread waits plainly.
    GroupHandle* elsewhere = dispatcher.createGroup();
    Gate gate;
    dispatcher.asyncInGroup(dispatcher.getGlobalQueue(2), elsewhere, [&] { gate.waitAtIt(); });
    std::atomic<bool> otherWaited{false};
    std::thread other(
        [&]
        {
            dispatcher.waitGroup(elsewhere);
            otherWaited.store(true);
        });
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
    // The member is still held at the gate, so a wait that had already ended would have ignored
    // it.
    EXPECT_FALSE(otherWaited.load());
    gate.open();
    other.join();
    EXPECT_TRUE(otherWaited.load());
    dispatcher.releaseGroup(elsewhere);
    // A group may leave the registry a moment after its release, once its last task has let go of
    // it, hence a poll and not a direct check.
    EXPECT_TRUE(waitUntil([&] { return dispatcher.groupRegistry().size() == 0; }));
}

TEST_F(DispatcherTest, NotifyGroupQueuesTheFinalizerOnItsQueue)
{
    Dispatcher dispatcher("notify", 2, 0);
    GroupHandle* group = dispatcher.createGroup();
    EventLog log;
    Gate gate;
    dispatcher.asyncInGroup(dispatcher.getGlobalQueue(0), group,
                            [&]
                            {
                                gate.waitAtIt();
                                log.add("member");
                            });
    // The closed gate keeps the member in the group until the finalizer is set, so it is the
    // member's leaving that queues it.
    dispatcher.notifyGroup(group, dispatcher.getMainQueue(), [&] { log.add("finalizer"); });
    gate.open();
    dispatcher.waitGroup(group); // pumps the main queue, where the finalizer runs
    EXPECT_EQ(log.all(), (std::vector<std::string>{"member", "finalizer"}));
    dispatcher.releaseGroup(group);
    EXPECT_EQ(dispatcher.groupRegistry().size(), 0u);
}

// Notes its calls and pumps the main queue when told.
class Listener final : public IShutdownListener
{
public:
    Listener(std::string name, EventLog& log) : name(std::move(name)), log(log) {}
    // Logs before pumping, so functions that the pump runs appear after this listener's name.
    void onDispatcherShutdown(const Function& pump) override
    {
        log.add(name);
        pump();
    }

private:
    std::string name;
    EventLog& log;
};

TEST_F(DispatcherTest, ShutdownTellsEveryRegistrationLastFirst)
{
    EventLog log;
    Listener a("a", log);
    Listener b("b", log);
    Listener unknown("unknown", log);
    Dispatcher dispatcher("listeners", 1, 0);
    dispatcher.registerShutdownListener(&a);
    // A second registration of the same listener is kept as an entry of its own, so shutdown tells
    // it twice.
    dispatcher.registerShutdownListener(&a);
    dispatcher.registerShutdownListener(&b);
    // A listener that was never registered is not told, which the empty log confirms.
    dispatcher.unregisterShutdownListener(&unknown);
    EXPECT_TRUE(log.all().empty());
    dispatcher.async(dispatcher.getMainQueue(), [&] { log.add("pumped"); });

    dispatcher.shutdown();
    // The last registered, b, is told first, and its pump runs the queued function. The two calls
    // to a follow with nothing left to pump.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"b", "pumped", "a", "a"}));
}

TEST_F(DispatcherTest, UnregisteringTellsTheListenerAtOnce)
{
    EventLog log;
    Listener a("a", log);
    Listener b("b", log);
    Dispatcher dispatcher("listeners", 1, 0);
    dispatcher.registerShutdownListener(&a);
    dispatcher.registerShutdownListener(&b);
    // Also takes a off the list, so the later shutdown adds only b and the log ends as a, b and
    // not a, b, a.
    dispatcher.unregisterShutdownListener(&a);
    EXPECT_EQ(log.all(), std::vector<std::string>{"a"});
    dispatcher.shutdown();
    EXPECT_EQ(log.all(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DispatcherTest, ForeignHandlesAreNotReleased)
{
    Dispatcher dispatcher("handles", 1, 0);
    // Bands run from 0 to 2, so 3 is refused with a null handle, both here and for a global queue.
    EXPECT_EQ(dispatcher.createQueue(nullptr, kSerialKind, 3), nullptr);
    EXPECT_EQ(dispatcher.getGlobalQueue(3), nullptr);
    // These handles did not come from createQueue, so releasing them has no effect; the sync below
    // shows that band 0's global queue still works.
    dispatcher.releaseQueue(dispatcher.getMainQueue());
    dispatcher.cancelAndReleaseQueue(dispatcher.getGlobalQueue(0));
    int value = 0;
    dispatcher.sync(dispatcher.getGlobalQueue(0), [&] { value = 1; });
    EXPECT_EQ(value, 1);
    // A null queue is refused with 0, which is not the id of a monitor, so removing 0 answers
    // false.
    EXPECT_EQ(dispatcher.addProcessExitMonitor(1, nullptr, [] {}), 0u);
    EXPECT_FALSE(dispatcher.removeProcessExitMonitor(0));
}

TEST_F(DispatcherTest, GlobalInstanceIsShutDownAndLetGo)
{
    EventLog log;
    // Lives outside the block because destroyGlobalDispatcher still calls it later.
    Listener listener("listener", log);
    // Watches without keeping the dispatcher alive, so it shows whether the global slot held the
    // last reference.
    std::weak_ptr<Dispatcher> watched;
    {
        const std::shared_ptr<Dispatcher> created = createDispatcher("test", 1, 0, true);
        watched = created;
        EXPECT_EQ(globalDispatcher(), created);
        created->registerShutdownListener(&listener);
        const std::shared_ptr<Dispatcher> local = createDispatcher("local", 0, 0, false);
        EXPECT_EQ(globalDispatcher(), created);
        // createDispatcher was asked for 0 workers and still provides at least one, unlike a
        // Dispatcher constructed directly with 0.
        EXPECT_GE(local->master().pool()->totalThreadCount(), 1u);
    }
    destroyGlobalDispatcher();
    EXPECT_EQ(log.all(), std::vector<std::string>{"listener"});
    EXPECT_EQ(globalDispatcher(), nullptr);
    EXPECT_TRUE(watched.expired());
    // With no instance left, a second call must return as well.
    destroyGlobalDispatcher();
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
