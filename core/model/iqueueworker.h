#pragma once

namespace Quelmarsh::Model
{

// Tells a job queue about the thread that drains it.
class IQueueWorker
{
public:
    // Called after a job was queued, without the queue's lock held.
    virtual void wake() = 0;
    // Whether a job may run at once on the calling thread.
    virtual bool canRunNow() = 0;
    virtual ~IQueueWorker() = default;
};

// Base of workers that override only what they need: waking does nothing and
// every thread may run jobs at once.
class QueueWorkerAdapter : public IQueueWorker
{
public:
    void wake() override {}
    bool canRunNow() override { return true; }
};

} // namespace Quelmarsh::Model
