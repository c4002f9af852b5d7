/*
 * Checks the life of a Task from createTask to its end: the order in which run informs the queue
 * and the group, who calls the completion, and when the memory goes back. run never calls the
 * completion itself but returns it, whereas discard calls it on the spot. The count of free
 * blocks, 500 in a full pool, shows whether a task still occupies its block.
 */
#include "client/dispatch/task.h"

#include "client/dispatch/itaskgroup.h"
#include "client/dispatch/queue.h"
#include "client/dispatch/tests/taskharness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using Testing::OwnTaskPool;

// A queue that records when it hears that a task finished.
class RecordingQueue final : public Queue
{
public:
    explicit RecordingQueue(std::vector<std::string>& log) : Queue("recording", false), log(log) {}
    Task* nextTask() override { return takeTask(); }
    void taskDone(Task&) override { log.push_back("taskDone"); }

private:
    // Shared with the group and the task's own functions, so a single vector shows the order
    // across all of them.
    std::vector<std::string>& log;
};

class RecordingGroup final : public ITaskGroup
{
public:
    explicit RecordingGroup(std::vector<std::string>& log) : log(log) {}
    void leave() override { log.push_back("leave"); }

private:
    std::vector<std::string>& log;
};

TEST(Task, RunsFunctionThenTellsQueueThenGroupThenHandsOverTheCompletion)
{
    OwnTaskPool own;
    std::vector<std::string> log;
    RecordingQueue queue(log);
    RecordingGroup group(log);
    Task* task = createTask([&] { log.push_back("function"); }, false, true);
    task->setCompletion([&] { log.push_back("completion"); });
    // Set directly, without entering a group, because run only has to call leave on it.
    task->group = &group;
    queue.push(task);

    ASSERT_EQ(queue.nextTask(), task);
    TaskFunction completion = task->run();
    // "completion" is missing here because run has only handed it over; the caller decides when it
    // is called.
    EXPECT_EQ(log, (std::vector<std::string>{"function", "taskDone", "leave"}));
    ASSERT_TRUE(completion);
    completion();
    EXPECT_EQ(log.back(), "completion");
}

TEST(Task, WithTheReleaseMarkTheBlockIsBackBeforeTheCompletionRuns)
{
    OwnTaskPool own;
    int availableInCompletion = -1;
    Task* task = createTask([] {}, false, true);
    task->setCompletion([&] { availableInCompletion = own.pool.availableBlocks(); });
    EXPECT_EQ(own.pool.availableBlocks(), 499);

    // The release mark makes run destroy the task, so the pointer must not be used after this
    // line.
    TaskFunction completion = task->run();
    EXPECT_EQ(own.pool.availableBlocks(), 500);
    completion();
    EXPECT_EQ(availableInCompletion, 500);
}

TEST(Task, WithoutTheReleaseMarkTheCreatorKeepsTheBlock)
{
    OwnTaskPool own;
    int runs = 0;
    Task* task = createTask([&] { ++runs; }, true, false);
    task->setCompletion([] {});

    TaskFunction completion = task->run();
    EXPECT_EQ(own.pool.availableBlocks(), 499);
    EXPECT_TRUE(completion);
    // The block still holds the task, its completion moved out.
    EXPECT_TRUE(task->barrier);
    EXPECT_FALSE(task->completion);
    EXPECT_EQ(runs, 1);
    destroyTask(task);
    EXPECT_EQ(own.pool.availableBlocks(), 500);
}

TEST(Task, DiscardCallsTheCompletionAndDropsTheFunction)
{
    auto captured = std::make_shared<int>(0);
    int completions = 0;
    Task task([captured] { ++*captured; }, false, false);
    task.setCompletion([&] { ++completions; });
    // One reference is held by the test, the other by the copy inside the task's function.
    EXPECT_EQ(captured.use_count(), 2);

    task.discard();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(*captured, 0);
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_FALSE(task.completion);

    // Setting nullptr takes the completion back, so the second discard has nothing to call and the
    // count stays at 1.
    task.setCompletion([&] { ++completions; });
    task.setCompletion(nullptr);
    task.discard();
    EXPECT_EQ(completions, 1);
}

TEST(Task, RunningWithoutAFunctionIsAnError)
{
    Task task(nullptr, false, false);
    EXPECT_THROW(task.run(), std::bad_function_call);
}

TEST(Task, ComesFromTheHeapWhileNoPoolIsInstalled)
{
    bool ran = false;
    Task* task = createTask([&] { ran = true; }, false, true);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(task) % 16, 0u);
    // The process-wide pool is still full, so the block did not come from it.
    EXPECT_EQ(processTaskPool().availableBlocks(), 500);
    // No completion was set, so run returns an empty function, which converts to false.
    EXPECT_FALSE(task->run());
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
