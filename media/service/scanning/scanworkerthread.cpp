/*
 * Queues scan items on a worker thread and lets other threads ask about, cancel or wait for them
 * by path. The running job and the waiting queue are read under queueLock; addWork and the hook
 * after an item may block on it, while the path questions only try it through workTryLock. An item
 * enters through addWork and its end is seen by onJobFinished, and both report to the file-system
 * cache after releasing the lock. Cancelling by path goes to an item's receiver, so the item
 * itself stays where it is.
 */
#include "media/service/scanning/scanworkerthread.h"

#include "base/fthread.h"
#include "base/timerclock.h"
#include "framework/services/logentry.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/pathoverlap.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanning/scanworks.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdinstance.h"

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FGuard;

ScanWorkerThread::ScanWorkerThread(const char8* name, ILogWriter* writer)
    : FWorkerThread(name, 0), logWriter(writer)
{
}

ScanWorkBase* ScanWorkerThread::itemOf(const WorkJob* job)
{
    // An entry whose work is of another class gives null, as does one without work, so callers
    // test the result before using it.
    return job ? dynamic_cast<ScanWorkBase*>(job->work) : nullptr;
}

bool ScanWorkerThread::addWork(ScanWorkBase* item, void* data)
{
    if (!item) return false;
    logPrintf(logWriter, "ScanWorkerThread[0x%llx]::addWork [%s] [0x%llx]\n", logAddress(this),
              item->getName(), logAddress(item));
    // Set only when the call comes from an item's run on this very worker. An item running on
    // another scanner thread gets null here and blocks on the lock like any outside caller.
    ServiceWorkItem* self = isCurrentThread() ? ServiceWorkItem::runningOnThisThread() : nullptr;
    for (;;)
    {
        if (self ? queueLock.trylock() : (queueLock.lock(), true)) break;
        if (self->willBeRemoved())
        {
            drop(item, "the queuing item is being removed");
            return false;
        }
        Base::Thread::sleepMs(1);
    }
    if (stopRequested)
    {
        // The lock is released first, because drop calls the item's receiver and deletes the item.
        queueLock.unlock();
        drop(item, "the thread stops");
        return false;
    }
    VarnholdInstance::terminateAtExit();
    addJob(item, data);
    queueLock.unlock();
    // Null, because no item has just ended; onJobFinished passes the one that ran.
    notifyQueueChanged(nullptr);
    return true;
}

void ScanWorkerThread::drop(ScanWorkBase* item, const char8* reason)
{
    logPrintf(logWriter, "ScanWorkerThread[0x%llx]::addWork [%s] [0x%llx] ... dropped: %s\n",
              logAddress(this), item->getName(), logAddress(item), reason);
    // finished deletes the item, so the log line above has to read its name first and the caller
    // must not use the pointer again.
    item->cancelWork(true);
    item->finished();
}

void ScanWorkerThread::notifyQueueChanged(FWorkClass* item)
{
    VarnholdAccess access;
    if (!access.isActive()) return;
    if (FileSystemCache* cache = access.getFileSystemCache()) cache->notifyScanQueueChanged(item);
}

// The work pointer is read under the lock, but the cache is told after the guard's scope has
// ended. When cancelCurrentRemoveDelayed has cleared current, there is no item to report and the
// cache is not called.
void ScanWorkerThread::onJobFinished()
{
    FWorkClass* ran = nullptr;
    {
        FGuard guard(queueLock);
        if (current) ran = current->work;
    }
    if (ran) notifyQueueChanged(ran);
}

bool ScanWorkerThread::workTryLock()
{
    if (stopRequested) return false;
    if (!queueLock.trylock()) return false;
    // A stop may be requested between the first test and taking the lock, so it is tested again
    // with the lock held.
    if (stopRequested)
    {
        queueLock.unlock();
        return false;
    }
    return true;
}

int32 ScanWorkerThread::hasOtherWork(FWorkClass* item)
{
    if (!workTryLock()) return 2;
    int32 answer = 1;
    // With nothing running, or only the item itself, the queue decides: two waiting entries give
    // 1, an empty queue gives 0. When a different item runs, the preset 1 stands whatever the
    // queue holds.
    if (!current || !current->work || current->work == item) answer = queue.isEmpty() ? 0 : 1;
    workUnlock();
    return answer;
}

int32 ScanWorkerThread::isCoveredByFactoryScan(IPath* path)
{
    if (!workTryLock()) return 2;
    auto covers = [path](ScanWorkBase* item)
    { return item && item->getRequest().nonInterruptibleFactoryScan && item->coversPath(path); };
    bool covered = covers(itemOf(current));
    // forEach offers no early end here, so the short circuit in the callback is what spares the
    // remaining entries their path checks after a match.
    if (!covered)
        queue.forEach([&](void* job) { covered = covered || covers(itemOf(static_cast<WorkJob*>(job))); });
    workUnlock();
    return covered ? 1 : 0;
}

void ScanWorkerThread::tryCancelItem(ScanWorkBase* item, IPath* path)
{
    logPrintf(logWriter, "ScanWorkerThread[0x%llx]::tryCancelItem [%s] [0x%llx]\n", logAddress(this),
              item->getName(), logAddress(item));
    IMediaReceiver* receiver = item->getReceiver();
    IPtr<ITList<IPath>> paths = pathListOf(item->getRequest().pathList);
    if (!receiver || !paths) return;
    for (int32 i = 0; i < paths->size(); ++i)
    {
        if (!pathsOverlap(paths->at(i), path)) continue;
        logPrintf(logWriter,
                  "ScanWorkerThread[0x%llx]::tryCancelItem [%s] [0x%llx] ... receiver->cancel ()\n",
                  logAddress(this), item->getName(), logAddress(item));
        // One overlapping path is enough, since the receiver serves the whole request. The item's
        // own marks are not touched; if it is still waiting, beginRun finds the receiver canceled
        // at its turn and ends the run.
        receiver->cancel();
        return;
    }
}

void ScanWorkerThread::cancelWorkOn(IPath* path)
{
    const std::string text = pathTextUtf8(path);
    logPrintf(logWriter, "ScanWorkerThread[0x%llx]::cancelWorkOn (%s) ... request ...\n", logAddress(this),
              text.c_str());
    if (!workTryLock())
    {
        logPrintf(logWriter, "ScanWorkerThread[0x%llx]::cancelWorkOn (%s) ... workTryLock ERROR\n",
                  logAddress(this), text.c_str());
        return;
    }
    // The lock stays held over both the running item and the queue, so an entry cannot move from
    // one to the other between the two looks and be missed.
    if (ScanWorkBase* running = itemOf(current); running && running->isInterruptible())
    {
        logPrintf(logWriter, "ScanWorkerThread[0x%llx]::cancelWorkOn (%s) ... trying current ...\n",
                  logAddress(this), text.c_str());
        tryCancelItem(running, path);
    }
    queue.forEach(
        [&](void* job)
        {
            ScanWorkBase* waiting = itemOf(static_cast<WorkJob*>(job));
            if (!waiting || !waiting->isInterruptible()) return;
            logPrintf(logWriter, "ScanWorkerThread[0x%llx]::cancelWorkOn (%s) ... trying queue ...\n",
                      logAddress(this), text.c_str());
            tryCancelItem(waiting, path);
        });
    workUnlock();
}

bool ScanWorkerThread::busyOnLocked(IPath* path)
{
    // An item whose receiver was canceled still counts as busy until it has left both current and
    // the queue.
    auto busy = [path](ScanWorkBase* item)
    { return item && item->isInterruptible() && item->coversPath(path); };
    bool found = busy(itemOf(current));
    if (!found) queue.forEach([&](void* job) { found = found || busy(itemOf(static_cast<WorkJob*>(job))); });
    return found;
}

bool ScanWorkerThread::waitFinishedOn(IPath* path, int32 timeoutMs)
{
    logPrintf(logWriter, "ScanWorkerThread[0x%llx]::waitFinishedOn () ... %s\n", logAddress(this),
              pathTextUtf8(path).c_str());
    // With the default of 5000 and a look about every 2 ms, this allows at most some 2500 looks. A
    // negative timeout wraps round to a deadline in the past, so -1 returns false without looking.
    const uint64 deadline = getSystemTimeMs() + static_cast<uint64>(timeoutMs);
    while (getSystemTimeMs() <= deadline)
    {
        // A busy lock only means the worker is between items; look again.
        // A stopping thread leaves its queue as it is, so waiting is pointless.
        if (workTryLock())
        {
            const bool busy = busyOnLocked(path);
            workUnlock();
            if (!busy) return true;
        }
        else if (stopRequested)
            return false;
        Base::Thread::sleepMs(2);
    }
    return false;
}

void ScanWorkerThread::cancelCurrentRemoveDelayed()
{
    logPrintf(logWriter, "ScanWorkerThread[0x%llx]::cancelCurrentRemoveDelayed ()\n", logAddress(this));
    if (!workTryLock()) return;
    if (current && current->work)
    {
        // The removal mark is set before the job goes back to the head of the queue, so its next
        // turn meets the mark in beginRun and does not scan again.
        current->work->cancelWork(true);
        queue.prepend(current);
        // The job now belongs to the queue; leaving it in current as well would have it listed
        // twice.
        current = nullptr;
    }
    workUnlock();
}

void ScanWorkerThread::suspendAndCancelCurrent()
{
    // Pausing comes first so that the worker does not go on to the next queued job once the
    // current one is stopped.
    pause();
    stopCurrentJob(true);
}

} // namespace Quelmarsh::QmMedia::MediaService
