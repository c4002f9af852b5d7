#pragma once

#include "core/model/ijobqueue.h"
#include "core/model/iqueueworker.h"
#include "system/threading/mutex.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>

namespace Quelmarsh::Threading
{

class Semaphore;

// Hands jobs from any thread to the one thread that drains the queue. The lock is
// held only while entries are added or removed: never while a job runs, is
// destroyed, or the worker is woken.
class JobQueue final : public Model::IJobQueue
{
public:
    // worker: not owned, may be null (then send runs every job at once).
    explicit JobQueue(Model::IQueueWorker* worker = nullptr);
    // Drops the queued jobs unrun, like clear.
    ~JobQueue() override;
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Queues the job and wakes the worker.
    void post(Model::Job&& job) override;
    // Runs the job at once when there is no worker or the worker says the calling
    // thread may (the job then stays with the caller) and answers true. Otherwise
    // queues it, waits until the draining thread is done with it, and answers false.
    // While the queue is not drained it answers false at once instead, the job unrun
    // and left with the caller.
    bool send(Model::Job&& job) override;

    // Runs the oldest job; answers the number of jobs queued afterwards (those the
    // job queued included), 0 when there was none. A throwing job releases its
    // sender before the exception leaves.
    size_t processOne();
    // Runs as many jobs as were queued when it started.
    void processAll();
    // Drops every queued job unrun. A sender waiting for a dropped job is released
    // and its send answers false although the job never ran.
    void clear();

    // Whether a thread still drains the queue (true at start). Marking it not drained
    // releases the senders that wait, with false, and drops their jobs unrun: nobody
    // would ever run them. Posted jobs stay queued either way.
    void setDrained(bool drained);
    bool isDrained() const;

    void setWorker(Model::IQueueWorker* worker) { currentWorker.store(worker); }
    Model::IQueueWorker* worker() const { return currentWorker.load(); }

private:
    struct Entry
    {
        Model::Job job;
        Semaphore* done = nullptr; // belongs to a waiting sender
    };

    void append(Entry&& entry);
    size_t size() const;
    // Destroys the jobs, then releases their senders.
    static void dropUnrun(std::deque<Entry>& dropped);

    std::unique_ptr<Mutex> mutex;
    std::deque<Entry> entries; // guarded by mutex
    bool drained = true;       // guarded by mutex
    std::atomic<Model::IQueueWorker*> currentWorker;
};

} // namespace Quelmarsh::Threading
