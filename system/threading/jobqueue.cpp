/*
 * Moves jobs through a locked queue from any thread to the draining one. Posting, and sending from
 * a thread that may not run the job itself, adds an entry and wakes the worker; processOne takes
 * the oldest out, runs it unlocked and signals the sender's semaphore, if any. Clearing the queue
 * or marking it not drained signals too, so a queued sender is released whichever way its entry
 * leaves.
 */
#include "system/threading/jobqueue.h"

#include "system/threading/semaphore.h"

#include <system_error>

namespace Quelmarsh::Threading
{
namespace
{

// Throws instead of handing back null, so the queue's methods may dereference the mutex unchecked.
std::unique_ptr<Mutex> makeMutex()
{
    std::unique_ptr<Mutex> mutex = Mutex::create();
    if (!mutex)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "job queue mutex");
    return mutex;
}

} // namespace

JobQueue::JobQueue(Model::IQueueWorker* worker) : mutex(makeMutex()), currentWorker(worker) {}

JobQueue::~JobQueue()
{
    clear();
}

void JobQueue::append(Entry&& entry)
{
    {
        MutexGuard guard(*mutex);
        entries.push_back(std::move(entry));
    }
    if (Model::IQueueWorker* waker = worker()) waker->wake();
}

void JobQueue::post(Model::Job&& job)
{
    append({std::move(job), nullptr});
}

bool JobQueue::send(Model::Job&& job)
{
    Model::IQueueWorker* current = worker();
    if (!current || current->canRunNow())
    {
        job();
        return true;
    }
    const std::unique_ptr<Semaphore> done = Semaphore::create(0);
    if (!done)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "job queue sender semaphore");
    {
        MutexGuard guard(*mutex);
        // Tested under the same lock that adds the entry: setDrained either finds this sender
        // queued and releases it, or the sender sees the flag here and never waits.
        if (!drained) return false;
        entries.push_back({std::move(job), done.get()});
    }
    current->wake();
    // The entry points at this local semaphore, so send must not return before it is signalled.
    done->wait(kWaitForever);
    return false;
}

size_t JobQueue::processOne()
{
    Entry entry;
    {
        MutexGuard guard(*mutex);
        if (entries.empty()) return 0;
        entry = std::move(entries.front());
        entries.pop_front();
    }
    // The job is gone before its sender hears of it, so that nothing the job holds
    // outlives the sender's send.
    auto finish = [&entry]
    {
        entry.job.reset();
        if (entry.done) entry.done->signal(1);
    };
    try
    {
        entry.job();
    }
    catch (...)
    {
        finish();
        throw;
    }
    finish();
    return size();
}

void JobQueue::processAll()
{
    // The count is fixed up front: with 3 jobs queued and the first posting another, 3 run and 1
    // stays.
    for (size_t count = size(); count > 0; --count)
        processOne();
}

void JobQueue::clear()
{
    std::deque<Entry> dropped;
    {
        MutexGuard guard(*mutex);
        dropped.swap(entries);
    }
    dropUnrun(dropped);
}

void JobQueue::setDrained(bool drainedNow)
{
    std::deque<Entry> waiting;
    {
        MutexGuard guard(*mutex);
        drained = drainedNow;
        if (drained) return;
        std::deque<Entry> posted;
        // Order is kept: posted A, sent B, posted C leaves A, C queued and drops B.
        for (Entry& entry : entries)
            (entry.done ? waiting : posted).push_back(std::move(entry));
        entries.swap(posted);
    }
    dropUnrun(waiting);
}

bool JobQueue::isDrained() const
{
    MutexGuard guard(*mutex);
    return drained;
}

void JobQueue::dropUnrun(std::deque<Entry>& dropped)
{
    for (Entry& entry : dropped)
    {
        entry.job.reset();
        if (entry.done) entry.done->signal(1);
    }
}

size_t JobQueue::size() const
{
    MutexGuard guard(*mutex);
    return entries.size();
}

} // namespace Quelmarsh::Threading
