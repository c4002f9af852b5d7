#pragma once

#include "base/fcondition.h"
#include "base/flock.h"
#include "base/fthread.h"
#include "base/funknown.h"
#include "base/tdlinkedlist.h"
#include "framework/services/fworkclass.h"
#include "framework/services/workershutdown.h"

#include <atomic>
#include <memory>

namespace Quelmarsh
{

// A worker thread whose jobs may belong to an owner, at most one queued job per
// owner, and an owner's job can be moved to the front. The queue holds a reference
// on each owner while its job is queued or running. The thread starts with the
// first job added. Like FWorkerThread, terminate never cancels the thread.
class FPreferWorkerThread : public Base::Thread::FThread, public IWorkerThread
{
public:
    static constexpr int32 kTerminateTimeoutMs = 1000;

    // Null names the thread "Prefer Worker Thread".
    explicit FPreferWorkerThread(const char8* name = nullptr);

    // A job without owner, queued last. Always true.
    bool addJob(FWorkClass* job, void* data) override;
    // Refused (false) while the owner already has a job in the queue.
    bool addJobFor(FWorkClass* job, void* data, FUnknown* owner);
    // True when the owner's job runs, or was queued and now comes next; false when
    // the owner has none.
    bool prefer(FUnknown* owner);
    // Discards every queued job and finishes the running job's record at once; the
    // thread goes on.
    virtual void cancelAllJobs();
    void terminate() override;
    // Asks the running job to stop and queues it first to run again; holds the
    // thread until resume.
    void pause() override;
    void resume() override;

protected:
    ~FPreferWorkerThread() override;

    int32 run() override;

private:
    bool queueJob(FWorkClass* job, void* data, FUnknown* owner);
    void runJobs();
    // Under the lock: the running job's cancel and the queued jobs discarded.
    void discardJobs();
    // Under the lock: finishes the running job's record when there still is one.
    void finishCurrent();

    Base::Thread::FCondition wakeEvent{"wakeEvent"};
    Base::Thread::FLock queueLock{"FLock"};
    // Index for index: the jobs (WorkJob*) and their owners (FUnknown*, or null).
    TDLinkedList<void*> jobs;
    TDLinkedList<void*> owners;
    std::atomic<bool> notStarted{true};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> paused{false};
    WorkJob* current = nullptr;       // under queueLock
    FUnknown* currentOwner = nullptr; // under queueLock
    bool threadStarted = false;       // under queueLock
    const std::shared_ptr<WorkerShutdown> shutdown = WorkerShutdown::create();
};

} // namespace Quelmarsh
