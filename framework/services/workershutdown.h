#pragma once

#include "base/fcondition.h"
#include "base/ftypes.h"

#include <memory>
#include <mutex>

namespace Quelmarsh
{

// How a worker's terminate and the worker's own thread agree on who destroys the
// worker object, without ever cancelling the thread.
//
// terminate waits a while for the thread to end. When it ends in time, terminate
// joins it and destroys the object. When it does not (a job that ignores being
// cancelled), terminate hands the object over: the thread destroys it itself once
// the late job has returned. Both sides hold the record through a shared pointer,
// so the side that ends last never touches freed memory.
class WorkerShutdown
{
public:
    static std::shared_ptr<WorkerShutdown> create() { return std::make_shared<WorkerShutdown>(); }

    // The thread, as its last act before leaving its run: true when terminate has
    // handed the object over and the thread must destroy it.
    bool threadEnding()
    {
        bool handed;
        {
            std::lock_guard guard(mutex);
            ended = true;
            handed = handedOver;
        }
        if (!handed) endEvent.signal();
        return handed;
    }

    // terminate: false when the thread has not ended within the time.
    bool waitForEnd(int32 milliseconds) { return endEvent.waitTimeout(milliseconds); }

    // terminate, after waiting in vain: true when the thread still runs and now owns
    // the object; false when it ended meanwhile (terminate joins and destroys it).
    bool handOver()
    {
        std::lock_guard guard(mutex);
        if (ended) return false;
        handedOver = true;
        return true;
    }

private:
    Base::Thread::FCondition endEvent;
    std::mutex mutex;
    bool ended = false;
    bool handedOver = false;
};

} // namespace Quelmarsh
