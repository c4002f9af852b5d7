#pragma once

#include "client/dispatch/objectpool.h"
#include "client/dispatch/queue.h"
#include "client/dispatch/serialqueue.h"
#include "client/dispatch/task.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail::Testing
{

// The queue kind of a serial queue.
inline constexpr int32 kSerialKind = 0;
// A delay in milliseconds that no test lives to see pass.
inline constexpr uint64 kTenMinutes = 10 * 60 * 1000;

// A pool of the test's own, installed as the task pool while the object lives.
class OwnTaskPool
{
public:
    OwnTaskPool() { setTaskPool(&pool); }
    ~OwnTaskPool() { setTaskPool(nullptr); }

    ObjectPool pool;
};

// Runs a taken task, then its completion, as a pool worker does.
inline void finish(Task* task)
{
    if (TaskFunction completion = task->run()) completion();
}

// An id no live queue has and none will get: queue ids are process-wide, so a fixed
// number may be a band of a dispatcher made after enough queues.
inline uint64 retiredQueueId()
{
    return SerialQueue("retired").id();
}

// Waits until the condition holds; false when it still does not after a generous time.
template <class Condition>
bool waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// What happened, in the order it happened, from any thread.
class EventLog
{
public:
    void add(const std::string& event)
    {
        std::lock_guard guard(mutex);
        events.push_back(event);
    }
    std::vector<std::string> all() const
    {
        std::lock_guard guard(mutex);
        return events;
    }
    // Position of the event; the end of the log when it is missing.
    size_t position(const std::string& event) const
    {
        std::lock_guard guard(mutex);
        return static_cast<size_t>(std::find(events.begin(), events.end(), event) - events.begin());
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> events;
};

// A task that notes whether its function or its completion ran.
struct Traced
{
    Task* make(bool barrier = false)
    {
        Task* task = createTask([this] { ran.store(true); }, barrier, true);
        task->setCompletion([this] { completed.store(true); });
        return task;
    }
    std::atomic<bool> ran{false};
    std::atomic<bool> completed{false};
};

// Where a task waits until the test opens it.
struct Gate
{
    void open() { opened.store(true); }
    void waitAtIt()
    {
        entered.store(true);
        waitUntil([this] { return opened.load(); });
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> opened{false};
};

// Threads that take tasks from one queue and run them as pool workers do (the task,
// then its completion) until they are destroyed.
class TakingThreads
{
public:
    TakingThreads(Queue& queue, int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, &queue] { serve(queue); });
    }
    ~TakingThreads()
    {
        stopping.store(true);
        for (std::thread& thread : threads)
            thread.join();
    }
    TakingThreads(const TakingThreads&) = delete;
    TakingThreads& operator=(const TakingThreads&) = delete;

private:
    void serve(Queue& queue)
    {
        while (!stopping.load())
        {
            if (Task* task = queue.nextTask())
                finish(task);
            else
                std::this_thread::yield();
        }
    }

    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
};

} // namespace Quelmarsh::Dispatcher::Detail::Testing
