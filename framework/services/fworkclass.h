#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// A job of a worker thread. The worker calls finished exactly once, after the job
// ran or when it is discarded, and never touches the job afterwards. finished may
// come from another thread while performThreadWork still runs (a job stopped for
// good, or one that outlived a terminate), so a job that deletes itself there
// first waits until its work has returned.
class FWorkClass
{
public:
    virtual ~FWorkClass() = default;

    // The work, on the worker thread.
    virtual void performThreadWork(void* data) = 0;
    virtual void finished() = 0;
    // Asks a running or queued job to stop early: forRemove true, it will be
    // discarded; false, it will run again later.
    virtual void cancelWork(bool forRemove) = 0;
    // The job's class name for log lines.
    virtual const char8* getName() { return "FWorkClass"; }
};

// The face of a worker thread for those who only hand it jobs.
class IWorkerThread
{
public:
    virtual bool addJob(FWorkClass* job, void* data) = 0;
    // Stops the thread and destroys the worker; the caller must not use it afterwards.
    virtual void terminate() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;

protected:
    virtual ~IWorkerThread() = default;
};

// A queued job: the job object and the data it runs with.
struct WorkJob
{
    FWorkClass* work;
    void* data;
};

} // namespace Quelmarsh
