/*
 * Writes attribute edits into media files on a worker thread and hands the handled media to a
 * commit target. scheduleCommit fills the queue; run empties it in batches through takeFirst,
 * commit and deliver, and onWorkDone clears the in-progress map from the change lists it is given.
 * Where both map locks are held, the queue's is taken first. threadLock covers the decisions to
 * start and to end the thread, and finishCommit waits for outstanding work before it stops the
 * thread.
 */
#include "media/database/commitscheduler.h"

#include "base/codepage.h"
#include "cm/cmtime.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/hostservices.h"
#include "framework/services/logentry.h"
#include "media/model/databasechangeitem.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/medialist.h"
#include "media/model/variantvalues.h"
#include "media/service/hostservice.h"
#include "media/service/varnholdaccess.h"

#include <cstdio>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr const char8* kPendingTags = "MediaPendingTags";
constexpr const char8* kWriteProtect = "FileWriteProtect";
constexpr const char8* kModified = "FileDModified";
constexpr uint32 kStoredEntry = 10; // the flag word the scanner gives these entries
constexpr int32 kQuietMs = 2000;
constexpr int32 kPollMs = 100;

// A medium's two questions of its file, in the slots the media interface keeps for them.
bool commitChanges(IMedium* medium)
{
    return medium->reservedQuery1();
}

bool canWrite(IMedium* medium)
{
    return medium->reservedQuery3();
}

// The address serves as the map key. It stays unique because the map's own reference keeps the
// medium alive as long as its entry exists.
uint64 identityOf(IMedium* medium)
{
    return reinterpret_cast<uintptr_t>(medium);
}

// Gives null when the medium's path has no IPath2 or yields no native path; commit then drops the
// medium.
IPtr<FNPath> filePathOf(IMedium* medium)
{
    IPath* path = getMediumPath(medium);
    IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
    FNPath* native = nullptr;
    if (full) FNPath::fromInterface(native, full.get());
    return owned(native);
}

void setInteger(IAttributes* attributes, const char8* id, int64 value)
{
    if (attributes) attributes->set(id, FVariant(value), kStoredEntry);
}

void removeEntry(IAttributes* attributes, const char8* id)
{
    if (attributes) attributes->remove(id);
}

String translated(VarnholdAccess& access, const char16* text)
{
    // Starts as the source text, which stands if translate leaves the result untouched.
    String result(text);
    access.translate(text, result);
    return result;
}

// The first entry at or after the position, under the map's read lock.
std::pair<uint64, IPtr<IMedium>> lowerBound(Base::Thread::FRwLock& lock,
                                            const std::map<uint64, IPtr<IMedium>>& map, uint64 position)
{
    Base::Thread::FReadGuard guard(lock);
    auto found = map.lower_bound(position);
    if (found == map.end()) return {0, {}};
    // The pointer is copied while the lock is held, so the medium stays alive for the caller even
    // if its entry is erased right after.
    return {found->first, found->second};
}

} // namespace

CommitScheduler::CommitScheduler(ILogWriter* writer, std::unique_ptr<ICommitTarget> commitTarget)
    : FThread("VH Commit Scheduler"), logWriter(writer), target(std::move(commitTarget))
{
    priorityLevel = 0;
}

CommitScheduler::~CommitScheduler()
{
    // The thread works on this object's members, so it has to be joined before they are destroyed.
    stopThread();
}

// --- queueing -------------------------------------------------------------------

void CommitScheduler::scheduleCommit(FUnknown* object)
{
    if (!object) return;
    // Plain pointers are enough here, because list or single keeps its reference until the method
    // returns, and by then the queue holds its own.
    std::vector<IMedium*> candidates;
    IPtr<ITList<IMedium>> list = owned(queryInterfaceOf<ITList<IMedium>>(object));
    IPtr<IMedium> single;
    if (list)
    {
        for (int32 i = 0, count = list->size(); i < count; ++i)
            if (IMedium* medium = list->at(i)) candidates.push_back(medium);
    }
    else if ((single = owned(queryInterfaceOf<IMedium>(object))))
    {
        candidates.push_back(single);
    }

    bool added = false;
    {
        Base::Thread::FWriteGuard guard(queueLock);
        // try_emplace leaves an existing entry alone, so a medium already waiting does not count
        // as added. Only the queue is checked: a medium in progress can be queued again and gets
        // another pass.
        for (IMedium* medium : candidates)
            added |= queue.try_emplace(identityOf(medium), medium).second;
    }
    // Called even when nothing was added, because media left in the queue by a run that ended
    // early need a thread again.
    ensureRunning();
    if (!added) return;
    notifyObservers();
    wake.signalAll();
}

// Keys are compared across both maps: from position 5, a queued key 8 wins over an in-progress key
// 12. A caller can walk on by passing the returned medium's address plus one, here 9, which then
// finds 12.
IMedium* CommitScheduler::getMediumFromQueue(uint64 position)
{
    auto [progressKey, progressMedium] = lowerBound(progressLock, inProgress, position);
    auto [queueKey, queueMedium] = lowerBound(queueLock, queue, position);
    IPtr<IMedium> chosen = progressMedium;
    if (queueMedium && (!progressMedium || queueKey < progressKey)) chosen = queueMedium;
    return chosen.take();
}

int32 CommitScheduler::pendingCount()
{
    Base::Thread::FReadGuard guard(queueLock);
    return static_cast<int32>(queue.size());
}

int32 CommitScheduler::inProgressCount()
{
    Base::Thread::FReadGuard guard(progressLock);
    return static_cast<int32>(inProgress.size());
}

IPtr<IMedium> CommitScheduler::takeFirst()
{
    // Entered into the in-progress map before it leaves the queue, so that a lookup
    // finds it in one of them all the time.
    Base::Thread::FWriteGuard guard(queueLock);
    if (queue.empty()) return {};
    auto first = queue.begin();
    IPtr<IMedium> medium = first->second;
    {
        // Taken inside queueLock. Code that takes both locks must keep this order, or it can
        // deadlock with this method.
        Base::Thread::FWriteGuard progress(progressLock);
        inProgress[first->first] = medium;
    }
    queue.erase(first);
    return medium;
}

void CommitScheduler::leaveInProgress(IMedium* medium)
{
    // Declared before the guard and so destroyed after it: if this is the last reference, the
    // medium is destroyed with the lock free.
    IPtr<IMedium> leaving;
    Base::Thread::FWriteGuard guard(progressLock);
    auto found = inProgress.find(identityOf(medium));
    if (found == inProgress.end()) return;
    leaving = found->second;
    inProgress.erase(found);
}

void CommitScheduler::onWorkDone(ITConstList<IDataBaseChangeItem>* changes)
{
    // Spares the write lock when no medium is in progress.
    if (!changes || inProgressCount() == 0) return;
    std::vector<IPtr<IMedium>> leaving; // released after the lock
    Base::Thread::FWriteGuard guard(progressLock);
    for (int32 i = 0, count = changes->size(); i < count; ++i)
    {
        IDataBaseChangeItem* item = changes->at(i);
        IMedium* medium = item ? item->getMedium() : nullptr;
        if (!medium) continue;
        auto found = inProgress.find(identityOf(medium));
        if (found == inProgress.end()) continue;
        leaving.push_back(found->second);
        inProgress.erase(found);
    }
}

// --- observers ------------------------------------------------------------------

bool CommitScheduler::addObserver(ICommitSchedulerObserver* observer)
{
    return observers.add(observer, "ICommitSchedulerObserver");
}

bool CommitScheduler::removeObserver(ICommitSchedulerObserver* observer)
{
    return observers.remove(observer);
}

void CommitScheduler::notifyObservers()
{
    observers.forEach(
        [](const auto& entry)
        {
            entry.element->onCommitQueueChanged();
            return false;
        });
}

// --- the thread -----------------------------------------------------------------

bool CommitScheduler::isRunning()
{
    std::lock_guard guard(threadLock);
    return started && !finished;
}

void CommitScheduler::ensureRunning()
{
    std::lock_guard guard(threadLock);
    if (started && !finished)
    {
        // It may be about to end because the service was not active: it looks again.
        restartWanted = true;
        return;
    }
    // An earlier run has ended: its thread is joined before a new one starts.
    if (started) join();
    finished = false;
    // A failed start leaves started false, so the next call tries again. As threadLock is held
    // here, a new thread that ends at once cannot set finished before started is stored.
    started = start() == 0;
}

// Must not be called on the worker thread, which would wait for its own end.
void CommitScheduler::stopThread()
{
    // The flag is not cleared again, so a run started later ends without taking a medium.
    stopRequested = true;
    for (;;)
    {
        {
            std::lock_guard guard(threadLock);
            if (!started) return;
            if (finished)
            {
                join();
                started = false;
                return;
            }
        }
        // Repeated in each round, as one signal could come just before the thread begins to wait.
        // The lock is free by now, because endRun needs it to set finished.
        wake.signalAll();
        Base::Thread::sleepMs(kPollMs);
    }
}

bool CommitScheduler::endRun()
{
    std::lock_guard guard(threadLock);
    // The check and the setting of finished share one lock hold. ensureRunning therefore either
    // leaves its request before this check, and the thread goes on, or sees finished and starts a
    // new thread. The exchange uses a request up, so it buys one more look; a stop overrides it.
    if (!stopRequested && std::exchange(restartWanted, false)) return false;
    finished = true;
    return true;
}

void CommitScheduler::stop()
{
    stopThread();
    cancelled = true;
}

int32 CommitScheduler::run()
{
    while (!stopRequested)
    {
        if (pendingCount() == 0) wake.wait();
        bool usable = false;
        {
            // Confined to a block, so that this access is gone before files are written.
            VarnholdAccess access;
            usable = access.isActive() && FNFileSystem::instance();
        }
        if (!usable)
        {
            // Ending here leaves the queue as it is; the next scheduleCommit starts a thread that
            // finds the same media.
            if (endRun()) return 0;
            continue;
        }
        std::vector<IPtr<IMedium>> done;
        for (int32 pass = 0; pass < kBatchSize && !stopRequested; ++pass)
        {
            IPtr<IMedium> medium = takeFirst();
            if (!medium) continue;
            if (commit(medium))
                done.push_back(medium);
            else
                leaveInProgress(medium); // dropped: nothing will report it
        }
        deliver(done);
        if (!stopRequested) notifyObservers();
    }
    // The loop is left only when a stop was requested, so this call sets finished, which
    // stopThread is waiting for.
    endRun();
    return 0;
}

void CommitScheduler::deliver(const std::vector<IPtr<IMedium>>& done)
{
    if (done.empty() || !target) return;
    VarnholdAccess access;
    if (!access.isActive()) return;
    // The whole batch is handed over for storing before the first change is announced.
    for (const IPtr<IMedium>& medium : done)
        target->storeMedium(medium);
    for (const IPtr<IMedium>& medium : done)
        target->mediumChanged(medium);
}

bool CommitScheduler::commit(IMedium* medium)
{
    IPtr<FNPath> path = filePathOf(medium);
    if (!path) return false;

    IPtr<IProxyMedium> proxy = owned(queryInterfaceOf<IProxyMedium>(medium));
    // A medium that is no proxy writes its own file, and so does a proxy for which createMedium
    // gives nothing.
    IPtr<IMedium> writer = medium;
    bool active = false;
    FUnknown* hostClasses = nullptr;
    {
        VarnholdAccess access;
        active = access.isActive();
        hostClasses = access.getHostClasses();
        if (proxy && active)
            if (IPtr<IMedium> made = owned(proxy->createMedium(access.getMediaRegistry(), true, nullptr)))
                writer = made;
    }

    FNFileSystem* files = FNFileSystem::instance();
    const bool mediumCanWrite = canWrite(writer);
    const bool fileExists = files && files->exists(path);
    const bool fileSystemCanWrite = files && files->isWritable(path);

    // Stays null without a proxy, as the medium's attributes are then the target's; setInteger and
    // removeEntry skip a null.
    IAttributes* databaseAttributes = proxy ? medium->getAttributes() : nullptr;
    IAttributes* targetAttributes = writer->getAttributes();
    if (!databaseAttributes && !targetAttributes) return false;

    bool committed = false;
    if (active && fileExists && mediumCanWrite && fileSystemCanWrite)
    {
        // The mark goes before the write, so that a successful commit leaves none behind; a failed
        // one sets it again below.
        removeEntry(databaseAttributes, kPendingTags);
        removeEntry(targetAttributes, kPendingTags);
        committed = commitChanges(writer);
        if (!committed)
        {
            // The host may hold the file open; it lets go while it is told we edit.
            IPtr<IHostPoolAccess> access = hostService<IHostPoolAccess>(hostClasses);
            IPtr<IHostMediaPool> pool = access ? owned(access->getMediaPool()) : IPtr<IHostMediaPool>();
            if (pool && pool->holdsFile(path->asInterface()))
            {
                pool->flagEditMedia(true);
                committed = commitChanges(writer);
                // Ends the edit state whether or not the second attempt succeeded, so each true is
                // paired with a false.
                pool->flagEditMedia(false);
            }
        }
    }

    if (committed)
    {
        // The write has changed the file's date, so the new one is read back into both attribute
        // sets.
        CmTime modified;
        CmTime created;
        if (files && files->getDates(path, modified, created))
        {
            setInteger(databaseAttributes, kModified, modified.seconds());
            setInteger(targetAttributes, kModified, modified.seconds());
        }
    }
    else
    {
        // Also reached without a write attempt: when the file is missing, the medium or the file
        // system refuses writing, or the service is inactive.
        for (IAttributes* attributes : {databaseAttributes, targetAttributes})
        {
            setInteger(attributes, kPendingTags, 1);
            setInteger(attributes, kWriteProtect, 1);
        }
    }
    // True after a refused write as well, so that deliver hands the medium on with its pending
    // marks.
    return true;
}

// --- the end --------------------------------------------------------------------

int32 CommitScheduler::outstandingCount()
{
    VarnholdAccess access;
    return pendingCount() + access.getWriterQueueCount();
}

bool CommitScheduler::finishCommit(bool skipWaiting)
{
    const int32 pending = skipWaiting ? 0 : outstandingCount();
    if (pending > 0)
    {
        IPtr<IHostProgressDialog> progress;
        IPtr<IHostMessageDialog> alert;
        String title;
        {
            // Released before the waiting loop, since the worker needs an access of its own to get
            // on with the queue.
            VarnholdAccess access;
            title = translated(access, u"Updating media files...");
            progress = hostService<IHostProgressDialog>(access.getHostClasses());
            alert = hostService<IHostMessageDialog>(access.getHostClasses());
        }
        bool cancelRequested = false; // the display sets it; it outlives the display
        // If the display does not start, the wait goes on without one.
        if (progress && progress->start(1, title.text16(), &cancelRequested) != kResultOk) progress = {};
        int32 total = pending;
        if (progress)
        {
            progress->setMinimum(0);
            progress->setMaximum(total);
            progress->show();
        }
        for (;;)
        {
            const int32 now = outstandingCount();
            // The total only grows, which keeps the position from going negative. Starting with 10
            // and 4 left shows "6 / 10"; if the count then rises to 12, it shows "0 / 12".
            if (now > total)
            {
                total = now;
                if (progress) progress->setMaximum(total);
            }
            if (progress)
            {
                char text[64];
                std::snprintf(text, sizeof text, "%d / %d", total - now, total);
                String wide(text);
                wide.toWideString(kCP_Utf8);
                progress->setPosition(total - now);
                progress->setText(wide.text16());
            }
            if (cancelRequested)
            {
                String question, no, yes;
                {
                    VarnholdAccess access;
                    question =
                        translated(access, u"Updating media files in progress. If you abort now, changes "
                                           u"will be lost. Do you really want to abort?");
                    no = translated(access, u"No");
                    yes = translated(access, u"Yes");
                }
                // Answer 2 or a missing dialog ends the wait; another answer clears the request,
                // and the question returns only after a new cancel.
                if (!alert || alert->alert(question.text16(), no.text16(), yes.text16(), nullptr) == 2) break;
                cancelRequested = false;
            }
            if (now == 0)
            {
                // A medium just taken by the thread is counted neither in the queue nor yet among
                // the writer's items, so zero must hold again after this pause.
                Base::Thread::sleepMs(kQuietMs);
                if (outstandingCount() == 0) break;
            }
            Base::Thread::sleepMs(kPollMs);
        }
        if (progress) progress->end();
    }
    // Reached after an abort too; media still queued at that point stay unwritten.
    stopThread();
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
