#pragma once

#include "base/iptr.h"
#include "framework/services/fworkerthread.h"
#include "framework/services/ilogwriter.h"

namespace Quelmarsh
{
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

class ScanWorkBase;

// A worker thread of the file-system cache ("VH Scanner", "VH Factory Scanner", "VH
// Urgent Scanner", a client's "VH Lookup & Scan"): it runs scan items, tells the
// cache when its queue changes, and answers questions about the paths its items work
// on.
//
// Questions from other threads never wait for the queue lock: when it is busy they
// answer "cannot tell" (2), false, or do nothing. Only the hook after an item, on the
// thread itself, waits for it.
//
// An item that queues more work on its own thread does not wait for the queue lock
// either while another thread holds it: that thread may be finishing the item under
// the lock, and finished waits for the item's run. When the item is marked for
// removal, the new work is dropped instead; otherwise the lock is tried again every
// millisecond. Work added to a stopping thread is dropped too.
class ScanWorkerThread : public FWorkerThread
{
public:
    static constexpr int32 kWaitFinishedMs = 5000;

    // The name must outlive the thread (the cache names them with literals).
    explicit ScanWorkerThread(const char8* name, ILogWriter* writer = nullptr);

    void setLogWriter(ILogWriter* writer) { logWriter = writer; }

    // Queues the item last, then tells the cache. False when the item was dropped: it
    // is gone then.
    bool addWork(ScanWorkBase* item, void* data = nullptr);

    // True with the queue lock held: unlock it with workUnlock.
    bool workTryLock();
    void workUnlock() { queueLock.unlock(); }

    // 0 when nothing but the item runs and nothing waits, 1 when other work exists, 2
    // when the queue cannot be read now.
    int32 hasOtherWork(FWorkClass* item);
    // 1 when a factory scan item overlapping the path runs or waits; 0 when none; 2
    // when the queue cannot be read now.
    int32 isCoveredByFactoryScan(IPath* path);
    // Cancels the item's receiver when one of its paths overlaps the path; the item
    // stays where it is.
    void tryCancelItem(ScanWorkBase* item, IPath* path);
    // tryCancelItem on the running and every queued item that may be interrupted.
    void cancelWorkOn(IPath* path);
    // True once no interruptible item overlapping the path runs or waits; false when
    // that does not happen within the time or the queue cannot be read.
    bool waitFinishedOn(IPath* path, int32 timeoutMs = kWaitFinishedMs);
    // Cancels the running item for removal and puts it back first: the run that goes on
    // ends early, and the item's next turn only finishes it.
    void cancelCurrentRemoveDelayed();
    // Suspends the thread and finishes its running item for good.
    void suspendAndCancelCurrent();

protected:
    ~ScanWorkerThread() override = default;

    // After every item: tells the cache, with the item that ran, so that it is not
    // counted as pending.
    void onJobFinished() override;

private:
    // The scan item of a queued entry, or null.
    static ScanWorkBase* itemOf(const WorkJob* job);
    // Whether an interruptible item that overlaps the path runs or waits; lock held.
    bool busyOnLocked(IPath* path);
    void notifyQueueChanged(FWorkClass* item);
    // Discards an item that cannot be queued.
    void drop(ScanWorkBase* item, const char8* reason);

    IPtr<ILogWriter> logWriter;
};

} // namespace Quelmarsh::QmMedia::MediaService
