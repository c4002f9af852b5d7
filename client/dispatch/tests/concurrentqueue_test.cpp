/*
 * Checks how the concurrent queues hand out tasks, with and without barriers. Most tests call
 * nextTask and finish by hand on one thread, so each state between two steps can be examined; two
 * use worker threads to show real overlap. A task counts as running from nextTask until its run
 * reports taskDone, and that report is what lets a held-back barrier, or the tasks behind a
 * running one, go on. Each test has its own task pool, declared first so that it outlives the
 * queue and its tasks.
 */
#include "client/dispatch/concurrentqueue.h"

#include "client/dispatch/task.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::EventLog;
using Testing::finish;
using Testing::OwnTaskPool;
using Testing::TakingThreads;
using Testing::waitUntil;

// Tasks that run on the test's own thread: taken here, run here.
Task* quietTask(bool barrier)
{
    // Carries the release mark, so finish frees the block and the pointer must not be used
    // afterwards, except to compare.
    return createTask([] {}, barrier, true);
}

TEST(ConcurrentQueue, StartsABarrierOnlyAfterEverythingBeforeItAndRunsItAlone)
{
    OwnTaskPool own;
    ConcurrentQueue queue("barriers");
    EventLog log;
    std::atomic<int> ordinaryRunning{0};
    std::atomic<bool> mayEnd{false};
    std::atomic<int> completed{0};
    // Stays -1 if the barrier never runs. It needs no atomic: one task writes it, and the test
    // reads it after the workers' scope has ended.
    int runningSeenByBarrier = -1;

    auto ordinary = [&](const std::string& name)
    {
        return [&, name]
        {
            log.add(name + " start");
            ordinaryRunning.fetch_add(1);
            // Keeps A and B running until the test has seen them overlap and has checked that the
            // barrier waits.
            waitUntil([&] { return mayEnd.load(); });
            ordinaryRunning.fetch_sub(1);
            log.add(name + " end");
        };
    };
    auto add = [&](TaskFunction function, bool barrier)
    {
        Task* task = createTask(std::move(function), barrier, true);
        task->setCompletion([&] { completed.fetch_add(1); });
        queue.push(task);
    };
    add(ordinary("A"), false);
    add(ordinary("B"), false);
    add(
        [&]
        {
            log.add("X start");
            runningSeenByBarrier = queue.runningCount();
            log.add("X end");
        },
        true);
    add(
        [&]
        {
            log.add("C start");
            log.add("C end");
        },
        false);

    {
        // Four threads for four tasks: while A and B run, two are free, so it is the queue that
        // holds back X and C and not a lack of threads.
        TakingThreads workers(queue, 4);
        // A and B run together, and the barrier waits for them.
        ASSERT_TRUE(waitUntil([&] { return ordinaryRunning.load() == 2; }));
        // For an entry that is not in the log, position answers the log's size.
        EXPECT_EQ(log.position("X start"), log.all().size());
        mayEnd.store(true);
        ASSERT_TRUE(waitUntil([&] { return completed.load() == 4; }));
    }

    EXPECT_GT(log.position("X start"), log.position("A end"));
    EXPECT_GT(log.position("X start"), log.position("B end"));
    EXPECT_GT(log.position("C start"), log.position("X end"));
    // The barrier counts itself, so 1 means that nothing ran beside it.
    EXPECT_EQ(runningSeenByBarrier, 1);
    EXPECT_EQ(queue.runningCount(), 0);
    EXPECT_EQ(own.pool.availableBlocks(), 500);
}

TEST(ConcurrentQueue, APendingBarrierHoldsBackEverythingBehindIt)
{
    OwnTaskPool own;
    ConcurrentQueue queue("barriers");
    Task* first = quietTask(false);
    Task* barrier = quietTask(true);
    Task* behind = quietTask(false);
    for (Task* task : {first, barrier, behind})
        queue.push(task);

    ASSERT_EQ(queue.nextTask(), first);
    // The barrier is taken out and held back; the task behind it waits.
    EXPECT_EQ(queue.nextTask(), nullptr);
    // Only `behind` is left in the list; the barrier has left it but has not been handed out.
    EXPECT_EQ(queue.taskCount(), 1);
    EXPECT_EQ(queue.nextTask(), nullptr);

    // Brings the running count to zero, which is what the held-back barrier waits for.
    finish(first);
    ASSERT_EQ(queue.nextTask(), barrier);
    EXPECT_EQ(queue.runningCount(), 1);
    EXPECT_EQ(queue.nextTask(), nullptr);
    finish(barrier);
    EXPECT_EQ(queue.nextTask(), behind);
    finish(behind);
}

TEST(ConcurrentQueue, BarriersInARowEachRunAlone)
{
    OwnTaskPool own;
    ConcurrentQueue queue("barriers");
    Task* one = quietTask(true);
    Task* two = quietTask(true);
    queue.push(one);
    queue.push(two);

    // Into an idle queue a barrier starts at once.
    ASSERT_EQ(queue.nextTask(), one);
    // This call meets `two` while `one` still runs, so nothing may start.
    EXPECT_EQ(queue.nextTask(), nullptr);
    finish(one);
    ASSERT_EQ(queue.nextTask(), two);
    EXPECT_EQ(queue.nextTask(), nullptr);
    finish(two);
    EXPECT_EQ(queue.runningCount(), 0);
}

TEST(ConcurrentQueue, IsFinishedOnlyWhenNothingRunsOrIsHeldBack)
{
    OwnTaskPool own;
    ConcurrentQueue queue("closing");
    Task* running = quietTask(false);
    Task* barrier = quietTask(true);
    queue.push(running);
    queue.push(barrier);
    queue.close();

    ASSERT_EQ(queue.nextTask(), running);
    EXPECT_EQ(queue.nextTask(), nullptr);
    // Nothing waits in the list, but a task runs and the barrier is held back.
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.isFinished());
    finish(running);
    EXPECT_FALSE(queue.isFinished());
    ASSERT_EQ(queue.nextTask(), barrier);
    // Now handed out, the barrier is no longer held back but counts as running.
    EXPECT_FALSE(queue.isFinished());
    finish(barrier);
    EXPECT_TRUE(queue.isFinished());
}

TEST(ConcurrentQueue, DestroyingItDiscardsAHeldBackBarrier)
{
    OwnTaskPool own;
    int completions = 0;
    // Made outside the inner scope because it is finished only after the queue is gone.
    Task* running = quietTask(false);
    {
        ConcurrentQueue queue("doomed");
        Task* barrier = quietTask(true);
        barrier->setCompletion([&] { ++completions; });
        queue.push(running);
        queue.push(barrier);
        ASSERT_EQ(queue.nextTask(), running);
        EXPECT_EQ(queue.nextTask(), nullptr);
        // Task::run calls taskDone on any queue that is set, which here would be a destroyed one.
        running->queue = nullptr; // the running task outlives its queue here
    }
    // Comes from the discarded barrier, the only task with a completion.
    EXPECT_EQ(completions, 1);
    finish(running);
    EXPECT_EQ(own.pool.availableBlocks(), 500);
}

TEST(ConcurrentQueueWithoutBarriers, RunsBarrierMarkedTasksAlongsideTheOthers)
{
    OwnTaskPool own;
    ConcurrentQueueWithoutBarriers queue("global");
    Task* tasks[] = {quietTask(true), quietTask(false), quietTask(true)};
    for (Task* task : tasks)
        queue.push(task);
    // Closing does not keep back the tasks already in the queue; the loop below still gets all
    // three.
    queue.close();

    // Three takes in push order without a finish between them: a barrier mark that counted would
    // stop the first task from being joined by the second.
    for (Task* task : tasks)
        EXPECT_EQ(queue.nextTask(), task);
    EXPECT_EQ(queue.runningCount(), 3);
    EXPECT_EQ(queue.nextTask(), nullptr);
    for (Task* task : tasks)
    {
        EXPECT_FALSE(queue.isFinished());
        finish(task);
    }
    EXPECT_TRUE(queue.isFinished());
}

TEST(ConcurrentQueueWithoutBarriers, RunsTasksOnManyThreadsAtOnce)
{
    OwnTaskPool own;
    ConcurrentQueueWithoutBarriers queue("global");
    constexpr int kTasks = 3;
    std::atomic<int> started{0};
    std::atomic<int> completed{0};
    std::atomic<bool> allMet{true};
    for (int i = 0; i < kTasks; ++i)
    {
        // Each task waits until all have started: only parallel runs get there.
        Task* task = createTask(
            [&]
            {
                started.fetch_add(1);
                // If the mark on task 1 counted, the three could never run together; the wait
                // would run out and clear allMet.
                if (!waitUntil([&] { return started.load() == kTasks; })) allMet.store(false);
            },
            i == 1, true);
        task->setCompletion([&] { completed.fetch_add(1); });
        queue.push(task);
    }
    // Declared after the counters that the tasks refer to, so the workers go first at the end of
    // the scope.
    TakingThreads workers(queue, 4);
    ASSERT_TRUE(waitUntil([&] { return completed.load() == kTasks; }));
    EXPECT_TRUE(allMet.load());
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
