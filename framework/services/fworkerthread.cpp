/*
 * Runs jobs on one thread from a locked queue. Adding a job starts the thread if need be and wakes
 * the loop, which moves the head of the queue into current, works without the lock and then
 * finishes the record. Whoever takes the record out of current under the lock, be it the loop,
 * stopCurrentJob or terminate, settles that run, so it is not finished twice.
 */
#include "framework/services/fworkerthread.h"

namespace Quelmarsh
{

using Base::Thread::FGuard;

namespace
{

std::atomic<FWorkerThread*> firstWorker{nullptr};

} // namespace

FWorkerThread::FWorkerThread(const char8* name, int32 level) : FThread(name ? name : "Worker Thread")
{
    priorityLevel = level;
    FWorkerThread* none = nullptr;
    firstWorker.compare_exchange_strong(none, this);
}

FWorkerThread::~FWorkerThread()
{
    // Clears the process-wide slot only if it holds this worker; destroying another one leaves it
    // alone.
    FWorkerThread* self = this;
    firstWorker.compare_exchange_strong(self, nullptr);
}

FWorkerThread* FWorkerThread::processWorker()
{
    return firstWorker.load();
}

bool FWorkerThread::addJob(FWorkClass* job, void* data)
{
    return queueJob(job, data, false);
}

bool FWorkerThread::addJobFirst(FWorkClass* job, void* data)
{
    return queueJob(job, data, true);
}

bool FWorkerThread::queueJob(FWorkClass* job, void* data, bool first)
{
    {
        FGuard guard(queueLock);
        auto* pair = new WorkJob{job, data};
        if (first)
            queue.prepend(pair);
        else
            queue.append(pair);
        // Under the lock, so that racing adds start one thread and terminate sees it.
        if (notStarted.exchange(false)) threadStarted = start() == 0;
    }
    workEvent.signalAll();
    return true;
}

void FWorkerThread::stopCurrentJob(bool remove)
{
    FGuard guard(queueLock);
    WorkJob* running = std::exchange(current, nullptr);
    if (!running) return;
    running->work->cancelWork(remove);
    if (!remove)
    {
        // The same record goes back to the queue. With current empty, the loop neither finishes
        // nor deletes it when the present run returns.
        queue.prepend(running);
        return;
    }
    running->work->finished();
    delete running;
}

void FWorkerThread::pause()
{
    if (paused) return;
    pauseEvent.reset();
    paused = true;
}

void FWorkerThread::resume()
{
    if (!paused) return;
    // Cleared before the signal, so the woken loop finds paused false and goes on.
    paused = false;
    pauseEvent.signal();
}

int32 FWorkerThread::run()
{
    // The record outlives this object when terminate handed it over.
    const std::shared_ptr<WorkerShutdown> ending = shutdown;
    runJobs();
    if (ending->threadEnding()) delete this;
    return 0;
}

void FWorkerThread::runJobs()
{
    for (;;)
    {
        if (stopRequested) return;
        while (paused && !stopRequested)
            pauseEvent.wait();

        WorkJob job{};
        {
            FGuard guard(queueLock);
            current = static_cast<WorkJob*>(queue.removeFirst());
            // Copied because stopCurrentJob or terminate may delete the record while the job still
            // works.
            if (current) job = *current;
        }
        if (!job.work)
        {
            if (stopRequested) return;
            onIdle();
            workEvent.wait();
            continue;
        }

        onJobStarting();
        job.work->performThreadWork(job.data);
        onJobFinished();
        finishCurrent();
    }
}

void FWorkerThread::finishCurrent()
{
    FGuard guard(queueLock);
    WorkJob* running = std::exchange(current, nullptr);
    if (!running) return;
    running->work->finished();
    delete running;
}

void FWorkerThread::terminate()
{
    stopRequested = true;
    paused = false;
    bool started;
    {
        FGuard guard(queueLock);
        started = threadStarted;
        // The running job is only asked to stop; its record stays in current for the loop to
        // finish, while queued jobs are finished and deleted at once.
        if (current) current->work->cancelWork(true);
        while (auto* pair = static_cast<WorkJob*>(queue.removeFirst()))
        {
            pair->work->cancelWork(true);
            pair->work->finished();
            delete pair;
        }
    }
    workEvent.signalAll();
    pauseEvent.signalAll();

    if (started && !shutdown->waitForEnd(kTerminateTimeoutMs))
    {
        finishCurrent();
        // The late job's thread destroys this object once the job returns.
        if (shutdown->handOver()) return;
    }
    // Reached when no thread was started, when it ended in time, or when handOver answered false.
    join();
    delete this;
}

} // namespace Quelmarsh
