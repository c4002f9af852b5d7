/*
 * Keeps the scan states of folders, changes them and answers queries about them. A change resolves
 * the path, alters the entries through ScanStatesSteps inside a WriteScope and gathers the altered
 * ones in Changes; commit then tells the observers and marks a save as due. Scan requests, stops
 * and database removals run outside the states lock. When include, remove or exclude is given "/",
 * it works on the browse roots instead.
 */
#include "media/service/scanstates.h"

#include "base/timerclock.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/model/browsestates.h"
#include "media/model/listadapter.h"
#include "media/model/pathstate.h"
#include "media/model/scanrequest.h"
#include "media/service/scanstatessteps.h"
#include "media/service/varnholdaccess.h"

#include <mutex>

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FReadGuard;

std::atomic<bool> ScanStates::shutDownFlag{false};

namespace
{

// Guards defaultClock, which may be replaced while another thread makes an instance.
std::mutex defaultClockMutex;
ScanStates::Clock defaultClock;

// The instance gets a copy, so a later setDefaultClock does not reach it.
ScanStates::Clock clockOrDefault(ScanStates::Clock clock)
{
    if (clock) return clock;
    std::lock_guard guard(defaultClockMutex);
    return defaultClock ? defaultClock : ScanStates::Clock(&getSystemTimeMs);
}

// The browse roots stand in for "/".
bool forEachRoot(BrowseStates& browse, IPath* path, const std::function<void(IPath*)>& action)
{
    NativePath native = nativePathOf(path);
    // False tells the caller that the path is an ordinary folder still to be handled; true means
    // the roots have had the action and nothing is left to do.
    if (!native || !isRootPath(native->asInterface())) return false;
    ITList<IPath>* roots = browse.getRootFolders();
    for (int32 i = 0; i < roots->size(); ++i)
        action(roots->at(i));
    return true;
}

// Every database of the set that covers the folder queues the removal of its media
// under it; asExclusion marks the removal as an exclusion, which is reported.
void removeFromDatabases(VarnholdAccess& access, FNPath* folder, bool asExclusion)
{
    if (MediaBase* base = access.getMediaBase()) base->removeMedia(folder, asExclusion);
}

} // namespace

// Gives back one reference per slot, whether the slot holds the recorded entry or the copy that
// seal put there.
ScanStates::Changes::~Changes()
{
    for (PathState* entry : entries)
        entry->release();
}

// Once the lock is released another thread may alter the live entries, so the copies keep the
// values this operation produced. The clone's reference takes the place of the one released.
void ScanStates::Changes::seal()
{
    for (PathState*& entry : entries)
    {
        PathState* copy = entry->clone();
        entry->release();
        entry = copy;
    }
}

void ScanStates::cacheText(PathState* entry)
{
    // The result is dropped; the comparison is made because it fills the text.
    entry->compare(entry);
}

// Looks entries up by address, so one that is altered twice in an operation is held and told once.
// This works before seal only, as the copies have other addresses.
void ScanStates::Changes::record(PathState* entry)
{
    for (PathState* known : entries)
        if (known == entry) return;
    entry->addRef();
    entries.push_back(entry);
}

ScanStates::ScanStates(ILogWriter* writer, Clock clockToUse)
    : logWriter(writer), clock(clockOrDefault(std::move(clockToUse))), browseStates(new BrowseStates)
{
    entries.setOwnership(CmContainer::kOwned);
}

void ScanStates::setDefaultClock(Clock clock)
{
    std::lock_guard guard(defaultClockMutex);
    defaultClock = std::move(clock);
}

ScanStates::~ScanStates()
{
    // Gives back the reference that came with the object's creation in the constructor.
    browseStates->release();
}

// The reference is counted under browseLock, so the caller can go on using the object after the
// lock is released.
IPtr<BrowseStates> ScanStates::browse()
{
    Base::Thread::FGuard guard(browseLock);
    return IPtr<BrowseStates>(browseStates);
}

void ScanStates::commit(const Changes& changes)
{
    if (changes.isEmpty()) return;
    auto* changed = new ListAdapter<IPathState>;
    for (PathState* entry : changes.list())
        changed->addItem(entry);
    observers.forEach(
        [changed](const auto& registration)
        {
            registration.element->onSetScanState(changed);
            return false;
        });
    changed->release();

    // The deadline counts from the first unsaved change and later ones do not move it, so steady
    // changes cannot put the save off without end. A change at 1000 ms sets it to 31000, and
    // another at 20000 leaves it there.
    if (!savePending.load() && !saverRunning.load())
    {
        // Stored before the flag, so that a thread which sees the save pending also finds its
        // deadline.
        saveDeadline.store(now() + kSaveDelayMs);
        savePending.store(true);
    }
}

void ScanStates::include(IPath* path, bool forceRescan, bool urgent, bool synchronous, bool factoryScan,
                         bool quickRescan, bool contentUpdate)
{
    if (isShutDown()) return;
    NativePath folder = nativePathOf(path);
    IPtr<BrowseStates> browseNow = browse();
    if (!folder || !browseNow->hasNoPendingImport(folder->asInterface())) return;
    {
        // The access is held for this test alone, not across the lock and the scan request below.
        VarnholdAccess access;
        if (!access.isActive()) return;
    }

    std::vector<NativePath> candidates;
    if (isRootPath(folder->asInterface()))
    {
        ITList<IPath>* roots = browseNow->getRootFolders();
        for (int32 i = 0; i < roots->size(); ++i)
            if (NativePath root = nativePathOf(roots->at(i))) candidates.push_back(root);
    }
    else
    {
        candidates.push_back(folder);
    }

    auto* paths = new ListAdapter<IPath>;
    for (const NativePath& candidate : candidates)
    {
        // Each candidate is changed and told by itself, so the states lock is free between two
        // roots.
        Changes changes;
        bool scannable = false;
        {
            WriteScope scope(*this, changes);
            scannable = ScanStatesSteps(*this, changes, *browseNow).includeFolder(candidate);
        }
        commit(changes);
        // A folder that cannot be scanned still has its state changes told, but it stays out of
        // the request.
        if (scannable) paths->addItem(candidate->asInterface());
    }

    if (paths->size() > 0)
    {
        ScanRequest request;
        request.pathList = paths;
        request.deep = 1;
        request.mustNotifyDataBaseObservers = 1;
        request.workByte = 1;             // the scan reports the scan states of its own paths
        request.cancelDelayedRemoval = 0; // the client's running lookup stays
        request.urgent = urgent;
        request.forceRescan = forceRescan;
        request.nonInterruptibleFactoryScan = factoryScan;
        request.compareFoldersOnly = quickRescan;
        request.spareOption = contentUpdate; // asks a content update of the file system
        request.synchronousScan = synchronous;
        if (scanTrigger)
            scanTrigger->triggerScanning(request);
        else
            logPrintf(logWriter, "ScanStates::include - no scanner, %d path(s) not scanned\n",
                      static_cast<int>(paths->size()));
    }
    // Released after the trigger has returned, since the request refers to the list.
    paths->release();
}

void ScanStates::remove(IPath* path, bool removeFromDatabase, bool forRescan)
{
    if (isShutDown()) return;
    NativePath folder = nativePathOf(path);
    IPtr<BrowseStates> browseNow = browse();
    if (!folder || !browseNow->hasNoPendingImport(folder->asInterface())) return;
    if (forEachRoot(*browseNow, folder->asInterface(),
                    [&](IPath* root) { remove(root, removeFromDatabase, forRescan); }))
        return;

    Changes changes;
    {
        WriteScope scope(*this, changes);
        ScanStatesSteps steps(*this, changes, *browseNow);
        steps.removeBelow(folder, false, true);
        // For a rescan the folder keeps an entry of its own; otherwise it may go back to the state
        // of its nearest ancestor with one.
        if (forRescan) steps.addEntry(folder, kNotScanned);
        steps.reconcileSiblings(folder);
    }
    if (removeFromDatabase)
    {
        VarnholdAccess access;
        // The config flag can hold the removal back even when the caller asked for it.
        if (access.getConfigFlag(nullptr)) removeFromDatabases(access, folder, false);
    }
    commit(changes);
}

// Unlike include and remove, this is not refused while an import is pending on the folder.
void ScanStates::exclude(IPath* path, bool removeFromDatabase, bool stopScanning)
{
    if (isShutDown()) return;
    {
        VarnholdAccess access;
        if (!access.isAlive()) return;
    }
    NativePath folder = nativePathOf(path);
    if (!folder) return;
    IPtr<BrowseStates> browseNow = browse();
    // The roots are always asked to stop, whatever the caller passed for stopScanning.
    if (forEachRoot(*browseNow, folder->asInterface(),
                    [&](IPath* root) { exclude(root, removeFromDatabase, true); }))
        return;

    // Comes before the write lock is taken: a running scan sets states itself and would wait for
    // that lock while the stop waits for the scan.
    if (stopScanning)
    {
        if (scanTrigger)
            scanTrigger->stopScanning(folder->asInterface());
        else
            logPrintf(logWriter, "ScanStates::exclude - no scanner to stop\n");
    }

    Changes changes;
    {
        WriteScope scope(*this, changes);
        ScanStatesSteps steps(*this, changes, *browseNow);
        steps.removeBelow(folder, false, true);
        // The siblings are settled while the ancestors still hold their old state. A sibling
        // without an entry answers with its nearest ancestor's state, which recomputeUpwards may
        // be about to change.
        steps.reconcileSiblings(folder);
        steps.setOwnState(folder, kExcluded);
        steps.recomputeUpwards(folder, false);
    }
    commit(changes);
    if (removeFromDatabase)
    {
        {
            VarnholdAccess access;
            removeFromDatabases(access, folder, true);
        }
        // Queued behind the removal, so the ancestors' rows end with the new letters.
        if (scanTrigger) scanTrigger->writeScanStates(folder->asInterface());
    }
}

void ScanStates::setScanState(IPath* path, int32 state, bool propagate, bool fromChildren)
{
    if (isShutDown()) return;
    NativePath folder = nativePathOf(path);
    if (!folder) return;
    IPtr<BrowseStates> browseNow = browse();
    // Looks at the folder's own entry, not at an inherited state, so a folder that merely inherits
    // the same state still goes on to setOwnState.
    auto hasState = [&](ScanStatesSteps& steps)
    {
        PathState* entry = steps.ownEntry(folder);
        return entry && entry->getState() == state;
    };

    Changes changes;
    {
        // Setting a state the folder already has is settled under the read lock, without shutting
        // out other readers.
        FReadGuard guard(statesLock);
        ScanStatesSteps steps(*this, changes, *browseNow);
        if (hasState(steps)) return;
    }
    {
        // The read lock is gone: the lock cannot be upgraded, so test again.
        WriteScope scope(*this, changes);
        ScanStatesSteps steps(*this, changes, *browseNow);
        if (hasState(steps)) return;
        if (state == kScanning) steps.reconcileSiblings(folder);
        steps.setOwnState(folder, state);
        // When no entry was altered, the ancestors have nothing new to take in.
        if (!changes.isEmpty() && propagate)
        {
            if (fromChildren) steps.recomputeUpwards(folder, true);
            steps.recomputeUpwards(folder, false);
        }
    }
    commit(changes);
}

// Needs the states lock held. It can return kError for a path with no entry on its way up, which
// getScanState turns into kExcluded and combinedLocked passes to its tally.
int32 ScanStates::effectiveLocked(FNPath* path, bool* partiallyExcluded)
{
    return PathState::lookupState(entries, path->asInterface(), partiallyExcluded);
}

int32 ScanStates::getScanState(IPath* path, bool* partiallyExcluded)
{
    if (partiallyExcluded) *partiallyExcluded = false;
    if (isShutDown()) return kExcluded;
    NativePath native = nativePathOf(path);
    if (!native) return kExcluded;
    // Handled before the read lock below, since getCombinedScanState takes that lock itself.
    if (isRootPath(native->asInterface()))
        return getCombinedScanState(browse()->getRootFolders(), partiallyExcluded);
    FReadGuard guard(statesLock);
    const int32 state = effectiveLocked(native, partiallyExcluded);
    return state == kError ? static_cast<int32>(kExcluded) : state;
}

int32 ScanStates::getCombinedScanState(ITConstList<IPath>* paths, bool* partiallyExcluded)
{
    if (partiallyExcluded) *partiallyExcluded = false;
    if (isShutDown()) return kExcluded;
    FReadGuard guard(statesLock);
    return combinedLocked(paths, partiallyExcluded);
}

// Calls itself for a "/" in the list, which is why it expects the lock to be held instead of
// taking it.
int32 ScanStates::combinedLocked(ITConstList<IPath>* paths, bool* partiallyExcluded)
{
    ScanStatesSteps::Seen seen;
    const int32 count = paths ? paths->size() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        NativePath native = nativePathOf(paths->at(i));
        bool ownFlag = false;
        int32 state = kError;
        if (native && isRootPath(native->asInterface()))
            state = combinedLocked(browse()->getRootFolders(), &ownFlag);
        else if (native)
            state = effectiveLocked(native, &ownFlag);
        seen.note(state, ownFlag);
    }
    // An excluded path beside one in another state sets the flag, even if no single path carries
    // it.
    if (partiallyExcluded)
        *partiallyExcluded =
            seen.flagged ||
            (seen.excluded && (seen.notScanned || seen.scanning || seen.complete || seen.partial));
    if (count == 0) return kPartiallyScanned;
    // The order decides: one scanning path outweighs the rest. A complete and an excluded path
    // together give kCompletelyScanned with the flag set, while a complete and an unscanned one
    // give kPartiallyScanned.
    if (seen.scanning) return kScanning;
    if (seen.notScanned && !seen.complete && !seen.partial) return kNotScanned;
    if (seen.complete && !seen.notScanned && !seen.partial) return kCompletelyScanned;
    if (seen.notScanned || seen.complete || seen.partial || !seen.excluded) return kPartiallyScanned;
    return kExcluded;
}

ScanStateStat ScanStates::getScanStateStat(ITConstList<IPath>* paths)
{
    ScanStateStat stat;
    stat.valid = 1;
    // Leaves early with state -1, because the combined state of an empty list would read as
    // kPartiallyScanned.
    if (!paths || paths->size() == 0) return stat;
    stat.state = getCombinedScanState(paths, &stat.partiallyExcluded);
    stat.hasPaths = true;
    stat.excluded = stat.state == kExcluded;
    return stat;
}

void ScanStates::neverShow(IPath* path)
{
    if (isShutDown()) return;
    // Here take hands the path over to the browse states, whereas the calls that pass asInterface
    // leave it with the local variable.
    if (NativePath native = nativePathOf(path)) browse()->neverShow(native.take());
}

void ScanStates::neverHide(IPath* path)
{
    if (isShutDown()) return;
    if (NativePath native = nativePathOf(path)) browse()->neverHide(native.take());
}

void ScanStates::setPathBusy(IPath* path, bool done)
{
    if (isShutDown()) return;
    // While the import is pending, include and remove return without effect for this path.
    if (NativePath native = nativePathOf(path)) browse()->setImportPending(native->asInterface(), done);
}

bool ScanStates::isBrowsable(IPath* path, int32 flags)
{
    if (isShutDown()) return false;
    NativePath native = nativePathOf(path);
    return native && browse()->isBrowsable(native->asInterface(), flags);
}

bool ScanStates::supportsScanning(IPath* path)
{
    NativePath native = nativePathOf(path);
    return native && browse()->supportsScanningPath(native->asInterface());
}

// False after shutdown means that the observer was not registered.
bool ScanStates::addObserver(IScanStateObserver* observer)
{
    if (isShutDown()) return false;
    return observers.add(observer, "IScanStateObserver");
}

void ScanStates::removeObserver(IScanStateObserver* observer)
{
    if (isShutDown()) return;
    observers.remove(observer);
}

} // namespace Quelmarsh::QmMedia::MediaService
