#pragma once

#include "base/fcondition.h"
#include "base/frwlock.h"
#include "base/fthread.h"
#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "framework/services/ilogwriter.h"
#include "media/model/imedium.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::QmMedia
{

class ICommitSchedulerContext;
class IDataBaseChangeItem;
template <class T>
class ITConstList;
template <class T>
class ListAdapter;

// Writes the attribute edits the host made back into the media files, inside the host
// process, on its own thread "VH Commit Scheduler". A medium is queued once (by
// identity), taken in the order of its address in batches of at most ten, written
// through a target medium that the host's media registry makes for its file, and
// reported to the context with the batch. A file that is not written is reported with
// "MediaPendingTags" 1 and "FileWriteProtect" 1. A taken medium stays findable
// (getMediumFromQueue) until a database change list from the server names it.
//
// The worker starts with the first scheduling and ends when finishCommit stops it or
// the context is done; scheduling after it ended starts a new one, which on a context
// that is done ends at once. Releasing the last reference stops and joins a running
// worker. Each map has its own read-write lock, held only to take or move entries,
// never while a file is written or the context is called.
class ClientCommitScheduler final : public Base::Thread::FThread,
                                    public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    static constexpr int32 kBatchPasses = 10;
    static constexpr int32 kCreateAttempts = 4;
    static constexpr int32 kRetryPauseMs = 100;
    static constexpr int32 kPollMs = 100;
    static constexpr int32 kDrainQuietMs = 2000;

    // The context is not owned and must outlive the scheduler. The thread is not started.
    explicit ClientCommitScheduler(ICommitSchedulerContext* context);

    // Keeps a reference; the same writer again changes nothing. Null logs nothing.
    void setLogWriter(ILogWriter* writer);

    // One medium (IMedium) or a list (ITList<IMedium>); each medium queued once. Makes
    // sure the worker runs; tells the context when something was queued.
    void scheduleCommit(FUnknown* item);
    // Waits (with the host's progress display) until the queue has stayed empty for
    // two seconds, unless forced, then stops the worker after its current medium.
    // Media still queued then are not written. Answers true.
    bool finishCommit(bool forceShutdown);
    // Queued media; those being written are not counted.
    int32 pendingCount();
    // The medium of that identity, taken ones first, with a reference for the caller;
    // null when it is neither taken nor queued.
    IMedium* getMediumFromQueue(IMedium* medium);
    // The media the server reports as stored are no longer held as taken.
    void onDataBaseChanged(ITConstList<IDataBaseChangeItem>* changes);

    // How the scheduler pauses (retries, the drain's polls, the stop's polls); tests
    // put in their own clock. Set before the first scheduling.
    using Sleep = std::function<void(int32 milliseconds)>;
    void setSleepForTests(Sleep sleep);

private:
    using MediaMap = std::map<IMedium*, IPtr<IMedium>>; // ordered by address

    ~ClientCommitScheduler() override;

    int32 run() override;
    // Starts the worker when none runs; one that ended is joined first.
    void ensureWorker();
    bool workerRunning();
    // Asks the worker to stop and waits until it has, then joins it.
    void stopWorker();
    // Waits for the queue to drain, with the host's display when it has one.
    void waitForDrain();
    // Moves the first queued medium into the taken map; null when nothing is queued.
    IPtr<IMedium> takeFirst();
    void forget(IMedium* medium);
    // Writes one medium; answers whether it belongs in the batch.
    bool process(IMedium* medium);
    IPtr<IMedium> createTarget(IMedium* medium, const FNPath& path);
    // The host's pool lets go of the file for a second attempt; false when it holds none.
    bool commitThroughPool(IMedium* writer, FNPath& path);
    void log(const char8* format, ...) __attribute__((format(printf, 2, 3)));
    void pause(int32 milliseconds);

    ICommitSchedulerContext* context;
    std::mutex writerLock;
    IPtr<ILogWriter> logWriter; // under writerLock
    Sleep sleep;

    Base::Thread::FCondition wake{"FCondition"};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    std::mutex threadLock;
    bool started = false; // under threadLock: a worker was started and not joined

    Base::Thread::FRwLock queueLock{"FRwLock"};
    MediaMap queue;
    Base::Thread::FRwLock inProgressLock{"FRwLock"};
    MediaMap inProgress;
};

} // namespace Quelmarsh::QmMedia
