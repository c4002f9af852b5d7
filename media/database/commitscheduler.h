#pragma once

#include "base/fcondition.h"
#include "base/frwlock.h"
#include "base/fthread.h"
#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "framework/services/ilogwriter.h"
#include "media/service/servicecomponentobservers.h"
#include "media/service/threadsafeobserverlist.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::QmMedia
{
class IMedium;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Where the commit scheduler hands a written medium: the set of databases stores its
// attributes (with the change reported, so that its writer's change list names the
// medium), and the file-system cache tells its observers that it changed.
class ICommitTarget
{
public:
    virtual ~ICommitTarget() = default;
    virtual void storeMedium(IMedium* medium) = 0;
    virtual void mediumChanged(IMedium* medium) = 0;
};

// Writes the attribute edits of media back into their files on its own thread "VH
// Commit Scheduler". A medium moves from the commit queue to the in-progress map when
// the thread takes it, and leaves that map when the database writer reports its
// update; until then getMediumFromQueue finds it. A file that refuses the write
// leaves "MediaPendingTags" 1 and "FileWriteProtect" 1 with the medium.
//
// Each map has its own read-write lock; a lock is held only to take or move one
// entry, never while a file is written. Observers are told under their list's lock.
// The thread is stopped by a flag and joined, never cancelled.
class CommitScheduler final : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>,
                              private Base::Thread::FThread
{
public:
    static constexpr int32 kBatchSize = 10;

    CommitScheduler(ILogWriter* logWriter, std::unique_ptr<ICommitTarget> target);

    // A medium or a list of media; each is queued once. The thread is started when it
    // does not run, the observers are told when something was queued.
    void scheduleCommit(FUnknown* mediumOrList);
    // The first pending medium whose identity is at or after the position: the lower
    // of the two maps' candidates, the in-progress one on a tie. A new reference, or
    // null.
    IMedium* getMediumFromQueue(uint64 position);
    // Waits for the pending commits with the host's progress display, unless told to
    // skip waiting, then stops the thread. Answers true.
    bool finishCommit(bool skipWaiting);
    int32 pendingCount();
    int32 inProgressCount();
    void stop();

    // IDataBaseObserver: the written media that the writer reports leave the
    // in-progress map.
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override;

    bool addObserver(ICommitSchedulerObserver* observer);
    bool removeObserver(ICommitSchedulerObserver* observer);
    void notifyObservers();

    // Whether the thread runs now, and whether its stop was asked for.
    bool isRunning();
    bool isStopRequested() const { return stopRequested; }

private:
    using MediaMap = std::map<uint64, IPtr<IMedium>>; // by identity, the medium's address

    ~CommitScheduler() override;

    int32 run() override;
    // Starts the thread when it does not run (never started, or ended).
    void ensureRunning();
    // Requests the stop and wakes the thread until it has finished, then joins it.
    void stopThread();
    // The thread's end, unless a scheduleCommit asked it to look again meanwhile.
    bool endRun();
    // Moves the first queued medium into the in-progress map; null when none is queued.
    IPtr<IMedium> takeFirst();
    void leaveInProgress(IMedium* medium);
    // Writes the medium's file; answers whether it goes onto the done list.
    bool commit(IMedium* medium);
    void deliver(const std::vector<IPtr<IMedium>>& done);
    // The queued media plus the local writer's waiting items.
    int32 outstandingCount();

    IPtr<ILogWriter> logWriter;
    std::unique_ptr<ICommitTarget> target;

    Base::Thread::FRwLock queueLock{"FRwLock"};
    MediaMap queue;
    Base::Thread::FRwLock progressLock{"FRwLock"};
    MediaMap inProgress;

    Base::Thread::FCondition wake{"FCondition"};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};

    std::mutex threadLock;
    bool started = false;       // under threadLock
    bool restartWanted = false; // under threadLock

    ThreadSafeObserverList<ICommitSchedulerObserver> observers;
};

} // namespace Quelmarsh::QmMedia::MediaService
