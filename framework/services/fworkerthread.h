#pragma once

#include "base/fcondition.h"
#include "base/flock.h"
#include "base/fthread.h"
#include "base/tdlinkedlist.h"
#include "framework/services/fworkclass.h"
#include "framework/services/workershutdown.h"

#include <atomic>
#include <memory>

namespace Quelmarsh
{

// A thread that runs queued jobs one after the other, first in, first out. The
// thread starts with the first job added; until then jobs only queue. Jobs may be
// added, stopped, paused and resumed from any thread; the queue and the running job
// are kept under the queue's lock, and no lock is held while a job works.
//
// terminate never cancels the thread: a job that does not return within a second
// of it gets finished and is left to return on its own, and the thread then
// destroys the worker object itself.
//
// The first worker made in the process is the process-wide one until it is destroyed.
class FWorkerThread : public Base::Thread::FThread, public IWorkerThread
{
public:
    static constexpr int32 kTerminateTimeoutMs = 1000;

    // Null names the thread "Worker Thread". The thread is not started here.
    explicit FWorkerThread(const char8* name = nullptr, int32 priorityLevel = 2);

    // Queues the job last; starts the thread on first use. Always true.
    bool addJob(FWorkClass* job, void* data) override;
    // Queues the job first: it runs next.
    virtual bool addJobFirst(FWorkClass* job, void* data);
    // Stops and destroys; see the class comment.
    void terminate() override;
    // The running job finishes; later jobs wait until resume.
    void pause() override;
    void resume() override;

    // Asks the running job to stop. With remove it is finished at once and
    // discarded, else it is queued first to run again; either way the run that is
    // going on no longer finishes it.
    void stopCurrentJob(bool remove);

    // The first worker of the process while it exists, else null.
    static FWorkerThread* processWorker();

protected:
    // Destroyed by terminate only (or by its own thread after a late job).
    ~FWorkerThread() override;

    int32 run() override;

    // Hooks of subclasses, on the worker thread.
    virtual void onJobStarting() {}
    virtual void onJobFinished() {}
    virtual void onIdle() {}

    // For subclasses that look into their queue: the running job and the queue are
    // read and changed only under queueLock. A job put back at the head runs next; a
    // running job taken out of current is no longer finished by the run that goes on.
    Base::Thread::FLock queueLock{"FLock"};
    TDLinkedList<void*> queue;  // WorkJob*, under queueLock
    WorkJob* current = nullptr; // under queueLock
    std::atomic<bool> stopRequested{false};

private:
    bool queueJob(FWorkClass* job, void* data, bool first);
    // The job loop; returns when a stop was asked.
    void runJobs();
    // Finishes the running job's record under the lock, when there still is one.
    void finishCurrent();

    Base::Thread::FCondition workEvent{"workEvent"};
    Base::Thread::FCondition pauseEvent{"pauseEvent"};
    std::atomic<bool> notStarted{true};
    std::atomic<bool> paused{false};
    bool threadStarted = false; // under queueLock
    const std::shared_ptr<WorkerShutdown> shutdown = WorkerShutdown::create();
};

} // namespace Quelmarsh
