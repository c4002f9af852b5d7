/*
 * Drives a BackgroundQueue through pushing, taking, cancelling and releasing, and checks its
 * counts, slots and run order after each step. Except in the last test, everything happens on the
 * test's own thread: takeTask picks a task and finish runs it, so the order is fixed and a plain
 * vector can log it. A release has two parts: releaseQueue closes the queue, and the callable it
 * returns for a busy queue must then be called to queue the final barrier. The last test repeats
 * pushes, takes and one release with competing threads and compares atomic counters once all have
 * joined.
 */
#include "client/dispatch/backgroundqueue.h"

#include "client/dispatch/serialqueue.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::finish;
using Testing::waitUntil;

using Testing::kSerialKind;

// Pushes count tasks that add their number to the log; answers how many were queued.
int pushNumbered(BackgroundQueue& band, uint64 queueId, int count, std::vector<int>& log,
                 std::atomic<int>* completions = nullptr)
{
    int queued = 0;
    for (int i = 0; i < count; ++i)
    {
        // The numbers start at 0 in each call, so two calls can log the same number. The log is
        // captured by reference and has no lock: it must outlive the tasks, and they must run one
        // at a time.
        Task* task = createTask([&log, i] { log.push_back(i); }, false, true);
        if (completions) task->setCompletion([completions] { completions->fetch_add(1); });
        // A refused task still belongs to the caller. destroyTask frees it without calling its
        // completion, so completions count only tasks the band accepted.
        if (band.push(queueId, task))
            ++queued;
        else
            destroyTask(task);
    }
    return queued;
}

TEST(BackgroundQueue, WithoutCreatedQueuesServesItsGlobalQueueInPushOrder)
{
    BackgroundQueue band;
    std::vector<int> log;
    // The global queue fills a slot from the start, so created queues count from 2 upwards.
    EXPECT_EQ(band.slotCount(), 1u);
    EXPECT_TRUE(band.hasNoPendingTasks());
    EXPECT_EQ(band.takeTask(), nullptr);

    ASSERT_EQ(pushNumbered(band, band.bandId(), 3, log), 3);
    EXPECT_EQ(band.pendingCount(), 3);
    while (Task* task = band.takeTask())
        finish(task);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(band.hasNoPendingTasks());
    EXPECT_EQ(band.slotCount(), 1u);
}

TEST(BackgroundQueue, EachTakeStartsOnePositionFurther)
{
    BackgroundQueue band;
    std::vector<int> log;
    const uint64 a = band.createQueue("A", BackgroundQueue::kConcurrentKind);
    const uint64 b = band.createQueue("B", BackgroundQueue::kConcurrentKind);
    const uint64 c = band.createQueue("C", BackgroundQueue::kConcurrentKind);
    EXPECT_EQ(band.slotCount(), 4u);
    for (uint64 id : {a, b, c})
        ASSERT_EQ(pushNumbered(band, id, 10, log), 10);

    // The first take starts at the empty global queue and moves on to A.
    std::vector<uint64> served;
    // With the global queue at position 0 and A, B, C at 1 to 3, the takes start at 0, 1, 2 and 3.
    // The first finds position 0 empty and serves A, the second starts at A itself, then come B
    // and C: a, a, b, c.
    for (int take = 0; take < 4; ++take)
    {
        Task* task = band.takeTask();
        ASSERT_NE(task, nullptr);
        // The queue's id is read before finish, since running a task with the release mark frees
        // it.
        served.push_back(task->queue->id());
        finish(task);
    }
    EXPECT_EQ(served, (std::vector<uint64>{a, a, b, c}));
    // Three queues of 10 tasks less the 4 taken.
    EXPECT_EQ(band.pendingCount(), 26);
}

TEST(BackgroundQueue, KindOneMakesAConcurrentQueueWithBarriersOthersASerialQueue)
{
    // The values 2 and -7 show that only exactly 1 gives a concurrent queue, not just any non-zero
    // kind.
    const struct
    {
        int32 kind;
        bool concurrent;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-7, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        BackgroundQueue band;
        const std::shared_ptr<Queue> queue = band.findQueue(band.createQueue("q", c.kind));
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->name(), "q");
        // Both casts are checked, so each kind must give one class and not the other.
        EXPECT_EQ(dynamic_cast<ConcurrentQueue*>(queue.get()) != nullptr, c.concurrent);
        EXPECT_EQ(dynamic_cast<SerialQueue*>(queue.get()) != nullptr, !c.concurrent);
    }
}

TEST(BackgroundQueue, RefusesTasksForUnknownAndReleasedQueues)
{
    BackgroundQueue band;
    std::vector<int> log;
    const uint64 id = band.createQueue("released", kSerialKind);
    const std::shared_ptr<Queue> queue = band.findQueue(id);
    ASSERT_EQ(pushNumbered(band, id, 1, log), 1);
    BackgroundQueue::Release release = band.releaseQueue(id);
    ASSERT_TRUE(release); // still has work: closed, not removed

    EXPECT_EQ(pushNumbered(band, id, 1, log), 0);
    // Stands for an id that no queue of this band has; the push must be refused just as for the
    // closed queue.
    EXPECT_EQ(pushNumbered(band, id + 1000, 1, log), 0);
    // Neither refused push may leave a trace: the queue and the band still count only the task
    // from before the release.
    EXPECT_EQ(queue->taskCount(), 1);
    EXPECT_EQ(band.pendingCount(), 1);
    EXPECT_FALSE(band.setQueueContext(id, 1, nullptr, 1));
    release();
}

TEST(BackgroundQueue, ReleasingAnIdleQueueRemovesItAtOnce)
{
    BackgroundQueue band;
    const uint64 id = band.createQueue("idle", BackgroundQueue::kConcurrentKind);
    // An empty Release means there is nothing left to do: with no task waiting or running, the
    // slot is gone when the call returns.
    EXPECT_FALSE(band.releaseQueue(id));
    EXPECT_EQ(band.slotCount(), 1u);
    EXPECT_EQ(band.findQueue(id), nullptr);
    // Unknown now, so a second release does nothing.
    EXPECT_FALSE(band.releaseQueue(id));
    EXPECT_EQ(band.slotCount(), 1u);
}

TEST(BackgroundQueue, ReleasingABusyQueueRemovesItAfterItsTasksAndAFinalBarrier)
{
    for (int32 kind : {kSerialKind, BackgroundQueue::kConcurrentKind})
    {
        SCOPED_TRACE(kind);
        BackgroundQueue band;
        std::vector<int> log;
        const uint64 id = band.createQueue("busy", kind);
        ASSERT_EQ(pushNumbered(band, id, 5, log), 5);

        BackgroundQueue::Release release = band.releaseQueue(id);
        ASSERT_TRUE(release);
        EXPECT_FALSE(band.releaseQueue(id)); // released once only
        release();
        // The five tasks plus the final barrier that release() pushed.
        EXPECT_EQ(band.pendingCount(), 6);

        for (int i = 0; i < 5; ++i)
        {
            Task* task = band.takeTask();
            ASSERT_NE(task, nullptr);
            EXPECT_FALSE(task->barrier);
            finish(task);
        }
        EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4}));
        // The closed queue keeps its slot beside the global one until its final barrier has run,
        // although its own tasks are done.
        EXPECT_EQ(band.slotCount(), 2u);
        ASSERT_NE(band.findQueue(id), nullptr);

        Task* finalTask = band.takeTask();
        ASSERT_NE(finalTask, nullptr);
        // The marks are read before finish, which frees this task. As a barrier it cannot start in
        // a concurrent queue while an earlier task still runs, so the queue is removed only when
        // idle.
        EXPECT_TRUE(finalTask->barrier);
        EXPECT_TRUE(finalTask->releaseAfterRun);
        finish(finalTask);
        EXPECT_EQ(band.slotCount(), 1u);
        EXPECT_EQ(band.findQueue(id), nullptr);
        EXPECT_TRUE(band.hasNoPendingTasks());
    }
}

TEST(BackgroundQueue, CancelAndReleaseDropsTheWaitingTasksAndRunsTheirCompletions)
{
    BackgroundQueue band;
    std::vector<int> log;
    std::atomic<int> completions{0};
    const uint64 idle = band.createQueue("idle", kSerialKind);
    ASSERT_EQ(pushNumbered(band, idle, 5, log, &completions), 5);

    BackgroundQueue::CancelAndRelease result = band.cancelAndReleaseQueue(idle);
    EXPECT_EQ(result.dropped, 5);
    // Dropping the tasks left the queue idle, so it was removed at once and no Release is needed.
    // The completions ran although the log shows that no function did.
    EXPECT_FALSE(result.release);
    EXPECT_EQ(completions.load(), 5);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(band.slotCount(), 1u);
    EXPECT_EQ(band.findQueue(idle), nullptr);
    EXPECT_TRUE(band.hasNoPendingTasks());

    // With a task running, removal waits for it and the final barrier.
    const uint64 running = band.createQueue("running", BackgroundQueue::kConcurrentKind);
    ASSERT_EQ(pushNumbered(band, running, 3, log), 3);
    Task* started = band.takeTask();
    ASSERT_NE(started, nullptr);
    result = band.cancelAndReleaseQueue(running);
    // Of the three tasks one was already taken, and cancelling reaches only those still waiting.
    EXPECT_EQ(result.dropped, 2);
    ASSERT_TRUE(result.release);
    result.release();
    EXPECT_EQ(band.takeTask(), nullptr); // the final barrier waits for the running task
    finish(started);
    Task* finalTask = band.takeTask();
    ASSERT_NE(finalTask, nullptr);
    finish(finalTask);
    EXPECT_EQ(band.findQueue(running), nullptr);
    EXPECT_EQ(band.slotCount(), 1u);
    EXPECT_TRUE(band.hasNoPendingTasks());

    // The id is unknown by now, so there is nothing to drop.
    EXPECT_EQ(band.cancelAndReleaseQueue(running).dropped, 0);
}

TEST(BackgroundQueue, CancelTasksSparesTheGlobalQueueAndClosedQueues)
{
    BackgroundQueue band;
    std::vector<int> log;
    ASSERT_EQ(pushNumbered(band, band.bandId(), 2, log), 2);
    // Created queues can be cancelled, the band's own queue cannot: zero dropped, and both tasks
    // stay.
    EXPECT_EQ(band.cancelTasks(band.bandId()), 0);
    EXPECT_EQ(band.pendingCount(), 2);

    const uint64 open = band.createQueue("open", kSerialKind);
    ASSERT_EQ(pushNumbered(band, open, 3, log), 3);
    EXPECT_EQ(band.cancelTasks(open), 3);
    EXPECT_EQ(band.pendingCount(), 2);
    EXPECT_NE(band.findQueue(open), nullptr); // cancelling does not release

    const uint64 closed = band.createQueue("closed", kSerialKind);
    ASSERT_EQ(pushNumbered(band, closed, 1, log), 1);
    BackgroundQueue::Release release = band.releaseQueue(closed);
    ASSERT_TRUE(release);
    // Once closed, a queue keeps what it holds; neither kind of cancel may take away work that was
    // promised to run before the removal.
    EXPECT_EQ(band.cancelTasks(closed), 0);
    EXPECT_EQ(band.cancelAndReleaseQueue(closed).dropped, 0);
    release();
    // Two global tasks, one in the closed queue and its final barrier.
    EXPECT_EQ(band.pendingCount(), 4);

    while (Task* task = band.takeTask())
        finish(task);
    // Both global tasks and the one the closed queue held before its release.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(band.findQueue(closed), nullptr);
}

// Several producers push into the global queue and created queues while takers run
// the tasks and one queue is released mid-way: every queued task runs once, and none
// is queued after the release.
TEST(BackgroundQueue, PushesTakesAndAReleaseFromManyThreads)
{
    constexpr int kPerProducer = 2000;
    constexpr int kAfterRelease = 30; // pushes each producer still makes once the release is done
    BackgroundQueue band;
    const uint64 targets[] = {band.bandId(), band.createQueue("serial", kSerialKind),
                              band.createQueue("concurrent", BackgroundQueue::kConcurrentKind)};
    const uint64 released = targets[1];
    std::atomic<int> attempted{0};
    std::atomic<int> queued{0};
    std::atomic<int> ran{0};
    std::atomic<bool> pushing{true};
    std::atomic<bool> releaseDone{false};
    std::atomic<int> queuedAfterRelease{0};
    BackgroundQueue::Release release;
    {
        std::vector<std::thread> takers;
        for (int t = 0; t < 2; ++t)
            takers.emplace_back(
                [&]
                {
                    // Both conditions are needed: producers may push while the band is briefly
                    // empty, and tasks may still wait after the last push.
                    while (pushing.load() || !band.hasNoPendingTasks())
                    {
                        if (Task* task = band.takeTask())
                            finish(task);
                        else
                            std::this_thread::yield();
                    }
                });
        std::vector<std::thread> producers;
        for (int p = 0; p < 3; ++p)
            producers.emplace_back(
                [&, p]
                {
                    // However the threads are scheduled, every producer goes on pushing
                    // for a while after the release, so some pushes must be refused.
                    int afterRelease = 0;
                    for (int i = 0; i < kPerProducer || afterRelease < kAfterRelease; ++i)
                    {
                        // Read before the push. Read afterwards, it could turn true during a push
                        // that was rightly accepted before the release, and that push would be
                        // counted as an error.
                        const bool pastRelease = releaseDone.load();
                        Task* task = createTask([&ran] { ran.fetch_add(1); }, i % 7 == 0, true);
                        attempted.fetch_add(1);
                        // Each producer goes round the three targets, starting at its own number.
                        // Its 30 pushes after the release therefore include 10 for the released
                        // queue, which makes at least 30 refusals over three producers.
                        const uint64 target = targets[(p + i) % 3];
                        if (band.push(target, task))
                        {
                            // Counted after the push, so a taker may already have run the task and
                            // `ran` can be ahead for a moment. The two are compared only after the
                            // joins.
                            queued.fetch_add(1);
                            if (pastRelease && target == released) queuedAfterRelease.fetch_add(1);
                        }
                        else
                            destroyTask(task);
                        if (pastRelease) ++afterRelease;
                    }
                });
        // Lets work build up first, so that the release falls in the middle of the traffic.
        EXPECT_TRUE(waitUntil([&] { return queued.load() >= 300; }));
        release = band.releaseQueue(released);
        if (release) release(); // its final task runs but is not counted in `ran`
        releaseDone.store(true);
        for (std::thread& producer : producers)
            producer.join();
        // Cleared only after the producers are joined; the takers then empty the band and stop.
        pushing.store(false);
        for (std::thread& taker : takers)
            taker.join();
    }
    EXPECT_EQ(ran.load(), queued.load());
    // Holds because of the pushes refused after the release.
    EXPECT_LT(queued.load(), attempted.load());
    EXPECT_EQ(queuedAfterRelease.load(), 0);
    EXPECT_EQ(band.findQueue(released), nullptr);
    // The global queue and the concurrent one remain.
    EXPECT_EQ(band.slotCount(), 2u);
    EXPECT_TRUE(band.hasNoPendingTasks());
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
