/*
 * Runs queued jobs one after another on a thread of its own. queueJob fills two parallel lists,
 * runJobs takes the front pair into current and currentOwner, and these change only under
 * queueLock. Clearing current goes with finishing its record, except in pause, which queues it
 * again; the exchange with null keeps finishing and owner release to one time each. terminate ends
 * the object, so it must be the last call.
 */
#include "framework/services/fpreferworkerthread.h"

namespace Quelmarsh
{

using Base::Thread::FGuard;

FPreferWorkerThread::FPreferWorkerThread(const char8* name) : FThread(name ? name : "Prefer Worker Thread")
{
    priorityLevel = 0;
}

FPreferWorkerThread::~FPreferWorkerThread() = default;

bool FPreferWorkerThread::addJob(FWorkClass* job, void* data)
{
    return queueJob(job, data, nullptr);
}

bool FPreferWorkerThread::addJobFor(FWorkClass* job, void* data, FUnknown* owner)
{
    return queueJob(job, data, owner);
}

bool FPreferWorkerThread::queueJob(FWorkClass* job, void* data, FUnknown* owner)
{
    bool wake;
    {
        FGuard guard(queueLock);
        // Only queued jobs count here: an owner whose job is already running may queue one more.
        // Jobs without an owner are not limited.
        if (owner && owners.indexOf(owner) >= 0) return false;
        if (owner) owner->addRef();
        jobs.append(new WorkJob{job, data});
        owners.append(owner);
        if (notStarted.exchange(false)) threadStarted = start() == 0;
        // A running job needs no signal, since runJobs looks at the queue again after it.
        wake = !paused && !current;
    }
    if (wake) wakeEvent.signal();
    return true;
}

bool FPreferWorkerThread::prefer(FUnknown* owner)
{
    FGuard guard(queueLock);
    // Null marks ownerless jobs in the list, so it must not be looked up.
    if (!owner) return false;
    if (currentOwner == owner) return true;
    const int32 index = owners.indexOf(owner);
    if (index < 0) return false;
    // Both lists move the same index: owners A, null, B with B preferred become B, A, null.
    jobs.prepend(jobs.removeAt(index));
    owners.prepend(owners.removeAt(index));
    return true;
}

void FPreferWorkerThread::pause()
{
    FGuard guard(queueLock);
    paused = true;
    if (!current) return;
    // The job was told it runs again later: it goes back to the front, with its
    // owner's reference, and the run going on no longer finishes it.
    current->work->cancelWork(false);
    jobs.prepend(std::exchange(current, nullptr));
    owners.prepend(std::exchange(currentOwner, nullptr));
}

void FPreferWorkerThread::resume()
{
    if (!paused) return;
    paused = false;
    wakeEvent.signal();
}

void FPreferWorkerThread::discardJobs()
{
    // The running job is only told to stop; its record is left for finishCurrent, which the
    // callers run after waking the thread.
    if (current) current->work->cancelWork(true);
    if (currentOwner) std::exchange(currentOwner, nullptr)->release();
    while (!jobs.isEmpty())
    {
        auto* pair = static_cast<WorkJob*>(jobs.removeFirst());
        auto* owner = static_cast<FUnknown*>(owners.removeFirst());
        pair->work->cancelWork(true);
        pair->work->finished();
        delete pair;
        if (owner) owner->release();
    }
}

void FPreferWorkerThread::finishCurrent()
{
    WorkJob* running = std::exchange(current, nullptr);
    if (!running) return;
    running->work->finished();
    delete running;
}

void FPreferWorkerThread::cancelAllJobs()
{
    paused = false;
    {
        FGuard guard(queueLock);
        discardJobs();
    }
    wakeEvent.signal();
    FGuard guard(queueLock);
    finishCurrent();
}

void FPreferWorkerThread::terminate()
{
    // Set before the signal, so that the woken worker leaves its loop instead of waiting again.
    stopRequested = true;
    paused = false;
    bool started;
    {
        FGuard guard(queueLock);
        started = threadStarted;
        discardJobs();
    }
    wakeEvent.signal();
    {
        FGuard guard(queueLock);
        finishCurrent();
    }
    // The running job was finished above: only its return is waited for.
    if (started && !shutdown->waitForEnd(kTerminateTimeoutMs) && shutdown->handOver()) return;
    join();
    delete this;
}

int32 FPreferWorkerThread::run()
{
    const std::shared_ptr<WorkerShutdown> ending = shutdown;
    runJobs();
    // When terminate gave up waiting and handed over, the thread deletes the object itself.
    if (ending->threadEnding()) delete this;
    return 0;
}

void FPreferWorkerThread::runJobs()
{
    while (!stopRequested)
    {
        if (paused)
        {
            wakeEvent.wait();
            continue;
        }
        WorkJob job{};
        {
            FGuard guard(queueLock);
            currentOwner = static_cast<FUnknown*>(owners.removeFirst());
            current = static_cast<WorkJob*>(jobs.removeFirst());
            // Copied because pause may requeue the record, or cancelAllJobs delete it, while the
            // job runs.
            if (current) job = *current;
        }
        if (!job.work)
        {
            wakeEvent.wait();
            continue;
        }
        job.work->performThreadWork(job.data);
        FGuard guard(queueLock);
        // cancelAllJobs may have finished the record and released the owner already.
        finishCurrent();
        if (currentOwner) std::exchange(currentOwner, nullptr)->release();
    }
}

} // namespace Quelmarsh
