/*
 * Checks the rules that the Queue base gives its queues: node reuse, counting, ids, closing, and
 * what becomes of tasks that never ran. PlainQueue adds only a nextTask that takes what waits, and
 * pushTimes and takeAll move tasks through it in bulk. Tests that create pooled tasks set up an
 * OwnTaskPool first, so that the block counts are theirs alone and the pool outlives the queue.
 */
#include "client/dispatch/queue.h"

#include "client/dispatch/concurrentqueue.h"
#include "client/dispatch/serialqueue.h"
#include "client/dispatch/task.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::OwnTaskPool;

// Hands out whatever waits, so that only the base's rules are at work.
class PlainQueue final : public Queue
{
public:
    PlainQueue() : Queue("plain", true) {}
    Task* nextTask() override { return takeTask(); }
};

// One task can wait many times over, because the queue holds pointers in nodes of its own; a
// single Task is enough to exercise the node counts.
void pushTimes(Queue& queue, Task& task, int times)
{
    for (int i = 0; i < times; ++i)
        queue.push(&task);
}

int takeAll(Queue& queue)
{
    int taken = 0;
    while (queue.nextTask())
        ++taken;
    return taken;
}

TEST(Queue, StartsWithAThousandSpareNodesAndAFreshId)
{
    PlainQueue first;
    PlainQueue second;
    EXPECT_EQ(first.spareNodeCount(), 1000u);
    EXPECT_EQ(first.extraNodeCount(), 0u);
    EXPECT_EQ(first.taskCount(), 0);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_GT(first.id(), 0u);
    EXPECT_GT(second.id(), first.id());
    EXPECT_EQ(first.name(), "plain");
}

TEST(Queue, KeepsAtMostAThousandNodesMadeOnDemand)
{
    PlainQueue queue;
    Task task(nullptr, false, false);

    // The first 1000 pushes use up the spare nodes, and the other 500 make new ones.
    pushTimes(queue, task, 1500);
    EXPECT_EQ(queue.taskCount(), 1500);
    EXPECT_EQ(queue.extraNodeCount(), 500u);
    EXPECT_EQ(queue.spareNodeCount(), 0u);
    EXPECT_EQ(takeAll(queue), 1500);
    EXPECT_EQ(queue.spareNodeCount(), 1500u);
    EXPECT_EQ(queue.extraNodeCount(), 500u);

    // 1500 spare nodes and 1000 new ones raise the extra count to 1500. Taking the tasks deletes
    // 500 of them, which leaves 1000 original and 1000 extra nodes.
    pushTimes(queue, task, 2500);
    EXPECT_EQ(queue.extraNodeCount(), 1500u);
    EXPECT_EQ(takeAll(queue), 2500);
    EXPECT_EQ(queue.extraNodeCount(), 1000u);
    EXPECT_EQ(queue.spareNodeCount(), 2000u);
    EXPECT_EQ(task.queue, &queue);
}

TEST(Queue, PushAndTakeFromManyThreadsLoseNothing)
{
    PlainQueue queue;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    // A deque builds each Task in place and does not move it when it grows, so the pointers pushed
    // below stay valid.
    std::deque<Task> tasks;
    for (int t = 0; t < kThreads; ++t)
        tasks.emplace_back(nullptr, false, false);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    queue.push(&tasks[t]);
                    // This may take another thread's task, or find nothing because others were
                    // faster. Whatever is left over is counted by takeAll after the joins, and the
                    // sum must be 8 * 2000 = 16000.
                    if (queue.nextTask()) taken.fetch_add(1);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(taken.load() + takeAll(queue), kThreads * kPerThread);
    EXPECT_EQ(queue.taskCount(), 0);
}

TEST(Queue, CloseIsOneWayAndFinishesOnceNothingWaits)
{
    PlainQueue queue;
    Task task(nullptr, false, false);
    queue.push(&task);
    // close answers whether the queue was closed before, hence false and then true. A closed queue
    // still hands out what waits and is finished only once it is empty.
    EXPECT_FALSE(queue.close());
    EXPECT_TRUE(queue.close());
    EXPECT_TRUE(queue.isClosed());
    EXPECT_FALSE(queue.isFinished());
    EXPECT_EQ(queue.nextTask(), &task);
    EXPECT_TRUE(queue.isFinished());
}

struct Counters
{
    int functions = 0;
    int completions = 0;
};

// Counts the function and the completion separately, so a test can tell a task that ran from one
// that was discarded. The counters are captured by reference and must outlive the task.
Task* countedTask(Counters& counters, bool releaseAfterRun)
{
    Task* task = createTask([&counters] { ++counters.functions; }, false, releaseAfterRun);
    task->setCompletion([&counters] { ++counters.completions; });
    return task;
}

TEST(Queue, DestroyingItRunsTheCompletionsOfWaitingTasksOnly)
{
    OwnTaskPool own;
    Counters counters;
    {
        SerialQueue queue("doomed");
        for (int i = 0; i < 3; ++i)
            queue.push(countedTask(counters, true));
        EXPECT_EQ(own.pool.availableBlocks(), 497);
    }
    // The completions run although the functions never did, so code waiting for a task to end
    // still hears of it. The release mark then sends all three blocks back to the pool.
    EXPECT_EQ(counters.completions, 3);
    EXPECT_EQ(counters.functions, 0);
    EXPECT_EQ(own.pool.availableBlocks(), 500);
}

TEST(Queue, CancelAllFreesOnlyTasksWithTheReleaseMark)
{
    OwnTaskPool own;
    Counters counters;
    PlainQueue queue;
    queue.push(countedTask(counters, true));
    Task* kept = countedTask(counters, false);
    queue.push(kept);

    EXPECT_EQ(queue.cancelAll(), 2);
    EXPECT_EQ(counters.completions, 2);
    EXPECT_EQ(counters.functions, 0);
    EXPECT_TRUE(queue.isEmpty());
    // The unmarked task is discarded but still its creator's block.
    EXPECT_EQ(own.pool.availableBlocks(), 499);
    EXPECT_FALSE(kept->function);
    EXPECT_FALSE(kept->releaseAfterRun);
    // Without the release mark the creator has to free the block, which is also why kept could
    // still be read after cancelAll.
    destroyTask(kept);
    EXPECT_EQ(own.pool.availableBlocks(), 500);
    EXPECT_EQ(queue.cancelAll(), 0);
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
