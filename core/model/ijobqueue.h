#pragma once

#include "core/uniquefunction.h"

namespace Quelmarsh::Model
{

// A unit of work handed to a queue: run once, owned by whoever holds it.
using Job = Core::UniqueFunction<void()>;

// A queue that one thread drains. Both operations take the job from an rvalue;
// a queue that does not keep it leaves it with the caller, whose holder destroys it.
class IJobQueue
{
public:
    virtual ~IJobQueue() = default;
    // Queues the job.
    virtual void post(Job&& job) = 0;
    // True when the job ran at once on the calling thread; false when it was queued
    // and the call waited until the draining thread was done with it.
    virtual bool send(Job&& job) = 0;
};

// The application event queue: background threads hand work to the main thread.
class IEventQueue : public IJobQueue
{
public:
    // Whether the calling thread is the one that drains the queue.
    virtual bool isEventThread() = 0;
};

} // namespace Quelmarsh::Model
