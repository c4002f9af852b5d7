#pragma once

#include "core/model/iqueueworker.h"
#include "system/threading/jobqueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Quelmarsh::Wendrake
{

// The main thread's job queue for a front end without an event loop of its own: other
// threads post jobs, the main thread waits for them and runs them.
class WaitingMainQueue final : private Model::IQueueWorker
{
public:
    WaitingMainQueue() : queue(this) {}
    WaitingMainQueue(const WaitingMainQueue&) = delete;
    WaitingMainQueue& operator=(const WaitingMainQueue&) = delete;

    Model::IJobQueue& jobs() { return queue; }

    // Ends a wait of the main thread, with or without a job. Any thread.
    void wake() override;

    // Main thread: waits until a job was posted or wake was called, at most the limit,
    // then runs the jobs queued by then. False when the limit ran out first.
    bool runPending(std::chrono::milliseconds limit);

private:
    bool canRunNow() override { return false; }

    std::mutex mutex;
    std::condition_variable woken;
    bool pending = false;
    Threading::JobQueue queue;
};

} // namespace Quelmarsh::Wendrake
