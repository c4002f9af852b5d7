/*
 * Commits queued media to their files on one worker thread and tells the context how each batch
 * ended. scheduleCommit fills the queue map and makes sure a worker runs; run moves media into the
 * inProgress map with takeFirst, passes them to process and reports them together. Media leave
 * inProgress through forget when process has to give them up, or through onDataBaseChanged. On
 * shutdown finishCommit may let the queue drain first, then stopWorker raises stopRequested and
 * waits for finished. These two flags, with started under threadLock, decide when a worker may be
 * joined or replaced.
 */
#include "client/facade/clientcommitscheduler.h"

#include "client/facade/icommitschedulercontext.h"
#include "cm/cmtime.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/hostservices.h"
#include "framework/services/logentry.h"
#include "media/model/databasechangeitem.h"
#include "media/model/iattributes.h"
#include "media/model/imediumfactory.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/variantvalues.h"
#include "media/service/hostservice.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char8* kPendingTags = "MediaPendingTags";
constexpr const char8* kWriteProtect = "FileWriteProtect";
constexpr const char8* kModified = "FileDModified";
constexpr uint32 kEntryFlags = 10;
// The registry's state query answers this when target creation must not be retried.
constexpr tresult kRegistryRefusesRetries = -1;

// A medium's two questions of its file, in the slots the media interface keeps for them.
bool commitChanges(IMedium* medium)
{
    return medium->reservedQuery1();
}

bool canWrite(IMedium* medium)
{
    return medium->reservedQuery3();
}

const char8* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Null when the medium's path offers no IPath2 or fromInterface leaves native unset, so callers
// have to check the result.
IPtr<FNPath> nativePathOf(IMedium* medium)
{
    IPtr<IPath2> path = owned(queryInterfaceOf<IPath2>(getMediumPath(medium)));
    FNPath* native = nullptr;
    if (path) FNPath::fromInterface(native, path.get());
    return owned(native);
}

// Null attributes are skipped here and in removeEntry, because process passes both attribute sets
// on without knowing that each exists.
void setInteger(IAttributes* attributes, const char8* id, int64 value)
{
    if (attributes) attributes->set(id, FVariant(value), kEntryFlags);
}

void removeEntry(IAttributes* attributes, const char8* id)
{
    if (attributes) attributes->remove(id);
}

std::u16string wide(const std::string& text)
{
    String converted(text.c_str());
    converted.toWideString(kCP_Utf8);
    // A string cannot be built from a null pointer, so a conversion without a result becomes an
    // empty text.
    return converted.text16() ? std::u16string(converted.text16()) : std::u16string();
}

// The host's progress display for the drain, when it has one that starts.
class DrainDisplay
{
public:
    DrainDisplay(IHostClasses* host, int32 total, bool* canceled)
    {
        dialog = hostService<IHostProgressDialog>(host);
        // A dialog that does not start is dropped at once; the later calls, and end() in the
        // destructor, then do nothing. The dialog keeps the address of canceled, so the caller's
        // flag must outlive this object.
        if (dialog && dialog->start(1, u"Updating media files...", canceled) != kResultOk) dialog = {};
        if (!dialog) return;
        dialog->setMaximum(total);
        dialog->setMinimum(0);
        dialog->show();
    }
    ~DrainDisplay()
    {
        if (dialog) dialog->end();
    }
    DrainDisplay(const DrainDisplay&) = delete;
    DrainDisplay& operator=(const DrainDisplay&) = delete;

    void setMaximum(int32 total)
    {
        if (dialog) dialog->setMaximum(total);
    }
    void show(int32 done, int32 total)
    {
        if (!dialog) return;
        // Two 32-bit numbers take at most 11 characters each, so with the separator and the final
        // zero 26 bytes are enough.
        char text[64];
        std::snprintf(text, sizeof text, "%d / %d", int(done), int(total));
        dialog->setPosition(done);
        dialog->setText(wide(text).c_str());
    }

private:
    IPtr<IHostProgressDialog> dialog;
};

// Whether the user, asked, confirms the abort; with no dialog to ask, the abort stands.
bool abortConfirmed(IHostClasses* host)
{
    IPtr<IHostMessageDialog> dialog = hostService<IHostMessageDialog>(host);
    if (!dialog) return true;
    // "Yes" is the second button, and only the answer 2 counts as consent; any other answer lets
    // the drain go on.
    return dialog->alert(u"Updating media files in progress. If you abort now, changes will be lost. Do you "
                         u"really want to abort?",
                         u"No", u"Yes", nullptr) == 2;
}

} // namespace

ClientCommitScheduler::ClientCommitScheduler(ICommitSchedulerContext* schedulerContext)
    : FThread("VH Commit Scheduler"), context(schedulerContext),
      sleep([](int32 milliseconds) { Base::Thread::sleepMs(milliseconds); })
{
    priorityLevel = 0;
}

ClientCommitScheduler::~ClientCommitScheduler()
{
    // The worker must never touch a destroyed scheduler.
    stopWorker();
    {
        Base::Thread::FWriteGuard guard(queueLock);
        queue.clear();
    }
    Base::Thread::FWriteGuard guard(inProgressLock);
    inProgress.clear();
}

void ClientCommitScheduler::setLogWriter(ILogWriter* writer)
{
    std::lock_guard guard(writerLock);
    if (logWriter.get() != writer) logWriter = writer;
}

void ClientCommitScheduler::setSleepForTests(Sleep replacement)
{
    sleep = std::move(replacement);
}

void ClientCommitScheduler::log(const char8* format, ...)
{
    IPtr<ILogWriter> writer;
    {
        std::lock_guard guard(writerLock);
        // The copy holds a reference of its own, so setLogWriter can change the writer while this
        // line is being written, and writerLock is not held during the output.
        writer = logWriter;
    }
    if (!writer) return;
    va_list arguments;
    va_start(arguments, format);
    logVPrintf(writer, format, arguments);
    va_end(arguments);
}

void ClientCommitScheduler::pause(int32 milliseconds)
{
    sleep(milliseconds);
}

// --- queueing -------------------------------------------------------------------

void ClientCommitScheduler::scheduleCommit(FUnknown* item)
{
    if (!item) return;
    int32 queued = 0;
    {
        Base::Thread::FWriteGuard guard(queueLock);
        if (IPtr<ITList<IMedium>> list = owned(queryInterfaceOf<ITList<IMedium>>(item)))
        {
            const int32 size = list->size();
            log("ClientCommitScheduler::scheduleCommit - MediaList %d items\n", int(size));
            for (int32 i = 0; i < size; ++i)
            {
                IMedium* medium = list->at(i);
                // Null entries and media already queued do not count. A list of 5 with one null
                // and one queued medium logs 5 items, then 3 put in queue.
                if (medium && queue.try_emplace(medium, medium).second) ++queued;
            }
            log("ClientCommitScheduler::scheduleCommit - MediaList %d items put in queue\n", int(queued));
        }
        else if (IPtr<IMedium> medium = owned(queryInterfaceOf<IMedium>(item)))
        {
            if (IPtr<FNPath> path = nativePathOf(medium))
                log("ClientCommitScheduler::scheduleCommit - Medium: %s\n", path->nativeText().c_str());
            if (queue.try_emplace(medium.get(), medium).second)
            {
                ++queued;
                log("ClientCommitScheduler::scheduleCommit - Medium put in queue\n");
            }
        }
    }
    // Called after the media are in the queue, so that a new worker finds them without a signal,
    // and called even if nothing was added, so that media left by an ended worker are taken up
    // again.
    ensureWorker();
    if (queued == 0) return;
    context->onLocalCommitQueueChanged();
    wake.signalAll();
}

int32 ClientCommitScheduler::pendingCount()
{
    Base::Thread::FReadGuard guard(queueLock);
    return static_cast<int32>(queue.size());
}

IMedium* ClientCommitScheduler::getMediumFromQueue(IMedium* medium)
{
    auto lookUp = [medium](Base::Thread::FRwLock& lock, const MediaMap& map) -> IMedium*
    {
        Base::Thread::FReadGuard guard(lock);
        const auto found = map.find(medium);
        if (found == map.end()) return nullptr;
        // The caller's reference is added while the lock still keeps the entry in its map; after
        // the unlock another thread could erase the entry and release the medium.
        found->second->addRef();
        return found->second.get();
    };
    if (IMedium* taken = lookUp(inProgressLock, inProgress)) return taken;
    return lookUp(queueLock, queue);
}

void ClientCommitScheduler::onDataBaseChanged(ITConstList<IDataBaseChangeItem>* changes)
{
    if (!changes) return;
    std::vector<IPtr<IMedium>> leaving; // released after the lock
    Base::Thread::FWriteGuard guard(inProgressLock);
    if (inProgress.empty()) return;
    for (int32 i = 0, count = changes->size(); i < count; ++i)
    {
        IDataBaseChangeItem* item = changes->at(i);
        IMedium* medium = item ? item->getMedium() : nullptr;
        if (!medium) continue;
        // Media are matched by address alone. Those the worker has not taken, or that were dropped
        // before, are passed over.
        const auto found = inProgress.find(medium);
        if (found == inProgress.end()) continue;
        leaving.push_back(std::move(found->second));
        inProgress.erase(found);
    }
}

IPtr<IMedium> ClientCommitScheduler::takeFirst()
{
    // Entered as taken before it leaves the queue (the locks always in this order), so
    // that a lookup finds it in one of the two maps all the time.
    Base::Thread::FWriteGuard guard(queueLock);
    if (queue.empty()) return {};
    const auto first = queue.begin();
    IPtr<IMedium> medium = first->second;
    {
        Base::Thread::FWriteGuard taken(inProgressLock);
        // Assigned rather than inserted, because a medium scheduled again before the server has
        // named it still has its entry here.
        inProgress[first->first] = medium;
    }
    queue.erase(first);
    return medium;
}

void ClientCommitScheduler::forget(IMedium* medium)
{
    // Declared before the guard, so it is destroyed after it: the medium's last release, if this
    // is one, happens outside the lock.
    IPtr<IMedium> leaving;
    Base::Thread::FWriteGuard guard(inProgressLock);
    const auto found = inProgress.find(medium);
    if (found == inProgress.end()) return;
    leaving = std::move(found->second);
    inProgress.erase(found);
}

// --- the worker -----------------------------------------------------------------

void ClientCommitScheduler::ensureWorker()
{
    std::lock_guard guard(threadLock);
    // finished alone is not enough, since it is also false before the first start; started says
    // that there is a thread to join.
    if (started && !finished) return;
    if (started)
    {
        // The worker ended (stopped, or its context was done): a new one takes over.
        join();
        started = false;
    }
    stopRequested = false;
    finished = false;
    // Nothing queued is lost by this: run checks the queue before it waits, and scheduleCommit
    // fills the queue before it comes here.
    wake.reset(); // what woke the last worker is no news for this one
    log("ClientCommitScheduler::scheduleCommit - Start Thread\n");
    // If the thread cannot be started, started stays false. The media remain queued and the next
    // scheduleCommit tries again.
    started = start() == 0;
}

bool ClientCommitScheduler::workerRunning()
{
    std::lock_guard guard(threadLock);
    return started && !finished;
}

// Must not be called on the worker thread: finished is set only at the end of run, so the loop
// would wait for itself.
void ClientCommitScheduler::stopWorker()
{
    stopRequested = true;
    for (;;)
    {
        {
            std::lock_guard guard(threadLock);
            if (!started) return;
            if (finished)
            {
                // run sets finished after its last log line and context call, so the join under
                // threadLock waits only for the thread to return.
                join();
                started = false;
                return;
            }
        }
        pause(kPollMs);
        // Repeated in each round to get a worker out of wake.wait, where it cannot see
        // stopRequested.
        wake.signalAll();
    }
}

int32 ClientCommitScheduler::run()
{
    log("ClientCommitScheduler::entry\n");
    while (!stopRequested)
    {
        // Media already queued are worked on without waiting, so what a full batch leaves over
        // needs no signal. A wake does not promise a medium either; a stop also causes one.
        if (pendingCount() == 0) wake.wait();
        log("ClientCommitScheduler::entry - working ...\n");
        // Media still queued stay in the queue when the worker ends here; waitForDrain notices the
        // ended worker and gives up.
        if (context->isDone())
        {
            log("ClientCommitScheduler::entry - context->isDone ()\n");
            finished = true;
            return -1;
        }
        IPtr<ListAdapter<IMedium>> batch = owned(new ListAdapter<IMedium>);
        // Each pass takes one medium at most, and a pass over an empty queue does nothing. With 23
        // media queued and none added, the batches hold up to 10, 10 and 3. A stop is noticed
        // between two media, never in the middle of one.
        for (int32 pass = 0; pass < kBatchPasses && !stopRequested; ++pass)
        {
            IPtr<IMedium> medium = takeFirst();
            if (medium && process(medium)) batch->addItem(medium);
        }
        // Called after a stop too, so that media written before it are still reported. The list
        // can be empty.
        context->onLocalCommitUpdateMedium(batch->asList());
        if (!stopRequested) context->onLocalCommitQueueChanged();
        batch->removeAll();
    }
    log("ClientCommitScheduler::entry - Done.\n");
    finished = true;
    return 0;
}

// Null means that process has to write through the medium itself: it is no proxy, the context is
// done, or no target could be made.
IPtr<IMedium> ClientCommitScheduler::createTarget(IMedium* medium, const FNPath& path)
{
    IPtr<IProxyMedium> proxy = owned(queryInterfaceOf<IProxyMedium>(medium));
    if (!proxy || context->isDone()) return {};
    log("ClientCommitScheduler::entry - proxyMedium->createTargetMedium for: %s\n",
        path.nativeText().c_str());
    bool retry = true; // the registry may clear it
    for (int32 attempt = 1;; ++attempt)
    {
        IMediumFactory* registry = context->getMediaRegistry();
        if (IPtr<IMedium> target = owned(proxy->createMedium(registry, true, &retry))) return target;
        // Checked before the pause, so four failed attempts cost three pauses, 300 ms in all.
        if (attempt == kCreateAttempts)
        {
            log("ClientCommitScheduler::entry - proxyMedium->createTargetMedium - Error after retries!\n");
            return {};
        }
        // Without a registry nothing could ever be made.
        if (!registry || registry->reservedOperation() == kRegistryRefusesRetries) return {};
        // retry and the context are looked at after the pause, so a context that finishes during
        // it prevents the next attempt.
        pause(kRetryPauseMs);
        if (!retry || context->isDone()) return {};
    }
}

bool ClientCommitScheduler::commitThroughPool(IMedium* writer, FNPath& path)
{
    IPtr<IHostPoolAccess> access = hostService<IHostPoolAccess>(context->getHostClasses());
    IPtr<IHostMediaPool> pool = access ? owned(access->getMediaPool()) : IPtr<IHostMediaPool>();
    // Without a pool that holds this very file there is nothing to let go of, and the first failed
    // write stands.
    if (!pool || !pool->holdsFile(path.asInterface())) return false;
    pool->flagEditMedia(true);
    pause(kRetryPauseMs);
    const bool committed = commitChanges(writer);
    log("ClientCommitScheduler::entry - pool->flagEditMedia (true) - targetMedium->commitChanges () -> %s\n",
        yesNo(committed));
    // Taken back whether or not the second write worked, so the pool does not stay in its edit
    // state after a failure.
    pool->flagEditMedia(false);
    return committed;
}

bool ClientCommitScheduler::process(IMedium* medium)
{
    IPtr<FNPath> path = nativePathOf(medium);
    if (!path)
    {
        log("ClientCommitScheduler::entry - Error: no path in medium!\n");
        forget(medium); // nothing would ever report it
        return false;
    }

    IPtr<IMedium> target = createTarget(medium, *path);
    log("ClientCommitScheduler::entry - targetMedium - created: %s\n", yesNo(bool(target)));
    // Everything below works on writer, so media with and without a target take the same path.
    IMedium* writer = target ? target.get() : medium;

    FNFileSystem* files = FNFileSystem::instance();
    const bool mediumCanWrite = canWrite(writer);
    // Without a file system object both file questions count as no, and the medium goes to the
    // failure branch. All conditions are worked out before the test so that the log can show each
    // one.
    const bool fileExist = files && files->exists(path);
    const bool fileSystemCanWrite = files && files->isWritable(path);
    const bool done = context->isDone();

    IPtr<IProxyMedium> proxy = owned(queryInterfaceOf<IProxyMedium>(medium));
    // Only a proxy has attributes apart from the target's. If its target could not be made, writer
    // is the proxy itself and both pointers come from the same medium.
    IAttributes* dbAttr = proxy ? medium->getAttributes() : nullptr;
    IAttributes* targetAttr = writer->getAttributes();
    if (!dbAttr && !targetAttr)
    {
        log("ClientCommitScheduler::entry - Error: no dbAttr and no targetAttr!\n");
        forget(medium);
        return false;
    }

    bool written = false;
    if (done || !fileExist || !mediumCanWrite || !fileSystemCanWrite)
    {
        log("ClientCommitScheduler::entry - Error: context->isDone: [%s], fileExist: [%s], mediumCanWrite: "
            "[%s], "
            "fileSystemCanWrite: [%s]\n",
            yesNo(done), yesNo(fileExist), yesNo(mediumCanWrite), yesNo(fileSystemCanWrite));
    }
    else
    {
        // The mark is removed before the write and not after it; if the write fails, the branch
        // below sets it to 1 again.
        removeEntry(dbAttr, kPendingTags);
        removeEntry(targetAttr, kPendingTags);
        written = commitChanges(writer);
        log("ClientCommitScheduler::entry - targetMedium->commitChanges () -> %s\n", yesNo(written));
        // A second attempt, for a file that the host's own pool is holding.
        if (!written) written = commitThroughPool(writer, *path);
    }

    if (written)
    {
        CmTime modified;
        CmTime created;
        // files cannot be null here, because written needs fileExist, which needs files. The date
        // is read after the write so that it is the one the write left. If it cannot be read, the
        // old entry stays and the medium still counts as written.
        if (files->getDates(path, modified, created))
        {
            setInteger(dbAttr, kModified, modified.seconds());
            setInteger(targetAttr, kModified, modified.seconds());
        }
    }
    else
    {
        for (IAttributes* attributes : {dbAttr, targetAttr})
        {
            setInteger(attributes, kPendingTags, 1);
            setInteger(attributes, kWriteProtect, 1);
        }
    }
    // True for a failed write as well: the batch is how the context learns of the marks just set.
    // False is kept for media without a path or attributes, which have been forgotten already.
    return true;
}

// --- the end --------------------------------------------------------------------

bool ClientCommitScheduler::finishCommit(bool forceShutdown)
{
    // A forced shutdown skips the wait, and so does an empty queue. The medium being written is
    // not in that count, but stopWorker waits for it in either case.
    if (!forceShutdown && pendingCount() > 0) waitForDrain();
    stopWorker();
    return true;
}

void ClientCommitScheduler::waitForDrain()
{
    int32 total = pendingCount();
    bool canceled = false; // the display sets it while it is open
    IHostClasses* host = context->getHostClasses();
    DrainDisplay display(host, total, &canceled);
    for (;;)
    {
        // A worker that has ended drains nothing: waiting on would never end.
        if (!workerRunning()) return;
        const int32 left = pendingCount();
        // Media may be queued during the drain, so the total grows to keep the position from going
        // below zero. With 5 at the start and 3 left it shows "2 / 5"; if 7 are then queued, it
        // shows "0 / 7".
        if (left > total)
        {
            total = left;
            display.setMaximum(total);
        }
        display.show(total - left, total);
        if (canceled)
        {
            if (abortConfirmed(host)) return;
            // Cleared so that a refused abort is not asked about again in the next round; a new
            // cancel sets it once more.
            canceled = false;
        }
        if (left == 0)
        {
            // An empty queue has to be still empty after this pause, since the host may be about
            // to schedule more. If something has arrived, the loop goes on with the new count.
            pause(kDrainQuietMs);
            if (pendingCount() == 0) return;
        }
        else
        {
            pause(kPollMs);
        }
    }
}

} // namespace Quelmarsh::QmMedia
