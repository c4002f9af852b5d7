/*
 * Pins down how a SerialQueue hands out tasks, both step by step on one thread and with four
 * threads competing for them. nextTask gives out a task and marks the queue as running; Task::run
 * reports back to the queue, and only then is the next task available. The completion that run
 * returns is outside this order.
 */
#include "client/dispatch/serialqueue.h"

#include "client/dispatch/task.h"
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
using Testing::finish;
using Testing::OwnTaskPool;
using Testing::TakingThreads;
using Testing::waitUntil;

TEST(SerialQueue, RunsOneTaskAtATimeInPushOrderOnAnyThreads)
{
    OwnTaskPool own;
    SerialQueue queue("serial");
    EventLog log;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> completed{0};
    for (const char* name : {"1", "2", "3"})
    {
        Task* task = createTask(
            [&, name = std::string(name)]
            {
                // fetch_add returns the old value, so anything but 0 means that another task is
                // between its start and its end.
                if (active.fetch_add(1) != 0) overlapped.store(true);
                log.add(name + " start");
                // Stretches the task so that a second thread gets a real chance to overlap with
                // it.
                for (int i = 0; i < 200; ++i)
                    std::this_thread::yield();
                log.add(name + " end");
                active.fetch_sub(1);
            },
            false, true);
        task->setCompletion([&] { completed.fetch_add(1); });
        queue.push(task);
    }
    {
        // The destructor joins the threads at the end of the block, so none of them touches the
        // queue after that.
        TakingThreads workers(queue, 4);
        ASSERT_TRUE(waitUntil([&] { return completed.load() == 3; }));
    }
    EXPECT_EQ(log.all(),
              (std::vector<std::string>{"1 start", "1 end", "2 start", "2 end", "3 start", "3 end"}));
    EXPECT_FALSE(overlapped.load());
}

TEST(SerialQueue, HandsOutTheNextTaskOnlyAfterTaskDone)
{
    OwnTaskPool own;
    SerialQueue queue("serial");
    Task* first = createTask([] {}, false, true);
    Task* second = createTask([] {}, false, true);
    queue.push(first);
    queue.push(second);

    bool completed = false;
    first->setCompletion([&] { completed = true; });

    ASSERT_EQ(queue.nextTask(), first);
    EXPECT_TRUE(queue.isRunning());
    // The queue still holds the second task but refuses it while the first is out; a taken task no
    // longer counts, hence 1.
    EXPECT_EQ(queue.nextTask(), nullptr);
    EXPECT_EQ(queue.taskCount(), 1);
    TaskFunction completion = first->run();
    EXPECT_FALSE(queue.isRunning());
    // The next task may start while the first one's completion is still to come.
    ASSERT_EQ(queue.nextTask(), second);
    completion();
    EXPECT_TRUE(completed);
    finish(second);
}

TEST(SerialQueue, AnEmptyQueueStaysIdle)
{
    SerialQueue queue("serial");
    // Asking an empty queue must not mark it as running, or a task pushed later would never be
    // handed out.
    EXPECT_EQ(queue.nextTask(), nullptr);
    EXPECT_FALSE(queue.isRunning());
}

TEST(SerialQueue, ClosedIsFinishedOnlyAfterTheRunningTaskIsDone)
{
    OwnTaskPool own;
    SerialQueue queue("serial");
    // Starts as true, so only the look taken from inside the task can turn it to false.
    bool finishedWhileRunning = true;
    Task* task = createTask([&] { finishedWhileRunning = queue.isFinished(); }, false, true);
    queue.push(task);
    // Closing does not drop what is already queued: the task is still handed out below.
    queue.close();
    ASSERT_EQ(queue.nextTask(), task);
    EXPECT_FALSE(queue.isFinished());
    finish(task);
    EXPECT_FALSE(finishedWhileRunning);
    EXPECT_TRUE(queue.isFinished());
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
