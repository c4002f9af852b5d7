#pragma once

#include "client/dispatch/platform/spinlock.h"
#include "client/dispatch/queue.h"

#include <atomic>

namespace Quelmarsh::Dispatcher::Detail
{

// Runs any number of its tasks at once, in push order, except barriers: a barrier
// starts only when every task taken before it has reported done, runs alone, and
// nothing behind it starts until it has reported done. Taking is serialised by a
// spin lock; taskDone takes no lock, so a barrier waiting for the last running task
// starts at the next nextTask after that task's taskDone.
class ConcurrentQueue final : public Queue
{
public:
    explicit ConcurrentQueue(std::string_view name);
    // Discards a barrier held back as well as the waiting tasks.
    ~ConcurrentQueue() override;

    bool isFinished() const override;
    Task* nextTask() override;
    void taskDone(Task& task) override;

    int32 runningCount() const { return running.load(); }

private:
    std::atomic<Task*> pendingBarrier{nullptr};
    std::atomic<bool> barrierRunning{false};
    Quelmarsh::Dispatcher::Platform::ThreadSpinLock takeLock;
    std::atomic<int32> running{0};
};

// Runs any number of its tasks at once, in push order; the barrier mark means
// nothing here. Takes no lock.
class ConcurrentQueueWithoutBarriers final : public Queue
{
public:
    explicit ConcurrentQueueWithoutBarriers(std::string_view name);

    bool isFinished() const override;
    Task* nextTask() override;
    void taskDone(Task& task) override;

    int32 runningCount() const { return running.load(); }

private:
    std::atomic<int32> running{0};
};

} // namespace Quelmarsh::Dispatcher::Detail
