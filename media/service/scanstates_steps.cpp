/*
 * Carries a change to one folder's scan state through the folders around it. includeFolder finds
 * the folder's own entry or the nearest ancestor's, sets a start state, lets reconcileSiblings
 * settle the neighbours and has recomputeUpwards derive each parent from its children until a
 * parent stays the same. The subfolders are read from disk, the states from the entries shared
 * with ScanStates. Those entries own their elements, so a pointer to one is good only until it is
 * removed.
 */
#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "media/model/browsestates.h"
#include "media/model/nativefileaccess.h"
#include "media/model/pathstate.h"
#include "media/service/scanstatessteps.h"

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

constexpr int32 kBrowseWithoutDiskChecks = BrowseStates::kSkipDiskChecks | BrowseStates::kSkipVolumeCheck;

// A sibling's next state by its own state (row, none first) and its parent's effective
// state (column, none first); -1 means kNotScanned.
constexpr int32 kSiblingStates[6][6] = {
    {4, 0, 0, 2, 0, 4},    {-1, 0, 0, -1, 0, -1},  {-1, -1, 1, -1, 0, -1},
    {-1, -1, 2, 2, 2, -1}, {-1, -1, 3, -1, 3, -1}, {4, 4, 4, 4, 4, -1},
};

// Keeps the lookup in kSiblingStates within bounds: with 1 added, kError gives index 0 and
// kExcluded index 5.
bool isKnownState(int32 state)
{
    return state >= kError && state <= kExcluded;
}

// A probe that compares equal to every entry strictly below the folder.
IPtr<PathState> belowProbe(FNPath* folder)
{
    auto probe = owned(new PathState(folder->asInterface(), 0));
    probe->matchDescendants = true;
    return probe;
}

} // namespace

NativePath nativePathOf(IPath* path)
{
    if (!path) return {};
    IPath2* full = queryInterfaceOf<IPath2>(path);
    if (!full) return {};
    FNPath* native = nullptr;
    FNPath::fromInterface(native, full);
    full->release();
    if (native) native->setKind(kPathFolder);
    return owned(native);
}

// Works on a copy, so the caller's path stays as it was. The null at the top is what ends the
// climbs in recomputeUpwards and includeFolder.
NativePath parentOf(FNPath* path)
{
    auto parent = owned(static_cast<FNPath*>(path->clone()));
    if (!parent->removeLastName()) return {};
    parent->setKind(kPathFolder);
    return parent;
}

void ScanStatesSteps::Seen::note(int32 state, bool flag)
{
    switch (state)
    {
    case kNotScanned:
        notScanned = true;
        break;
    case kScanning:
        scanning = true;
        break;
    case kCompletelyScanned:
        complete = true;
        break;
    case kPartiallyScanned:
        partial = true;
        break;
    // Whatever is not one of the four states above counts as excluded, kError too.
    default:
        excluded = true;
        break;
    }
    flagged = flagged || flag;
}

// Finds only an entry for this very folder, not a state that comes from an ancestor; null when
// there is none.
PathState* ScanStatesSteps::ownEntry(FNPath* folder)
{
    auto probe = owned(new PathState(folder->asInterface(), 0));
    return static_cast<PathState*>(states.entries.findEqual(probe));
}

// Does not look for an existing entry, so callers check with ownEntry first. Recording the change
// is left to them as well.
PathState* ScanStatesSteps::addEntry(FNPath* folder, int32 state)
{
    auto* entry = new PathState(folder->asInterface(), state);
    ScanStates::cacheText(entry);
    states.entries.add(entry);
    return entry;
}

// Turns false for every folder after shutdown, so loops that skip folders on this answer stop
// adding entries.
bool ScanStatesSteps::browsable(FNPath* folder)
{
    return !ScanStates::isShutDown() && browse.isBrowsable(folder->asInterface(), kBrowseWithoutDiskChecks);
}

std::vector<NativePath> ScanStatesSteps::childFolders(FNPath* folder)
{
    std::vector<NativePath> children;
    auto* items = NativeFileAccess::current().createIterator(folder, false, true);
    // A folder that cannot be listed looks like one without subfolders; recomputeUpwards then
    // leaves its state alone.
    if (!items) return children;
    while (FPath* item = items->next())
    {
        if (!item->isFolder() || !item->fitsPathLimit()) continue;
        // Built from the name: a listing of "/" names its items "//name".
        auto child = owned(static_cast<FNPath*>(folder->clone()));
        child->appendName(PathUnits::of(item->getName()), kPathFolder);
        if (child->fitsPathLimit()) children.push_back(child);
    }
    items->release();
    return children;
}

// Gives the folder's siblings the states that fit their parent's effective state, one level only;
// the parent itself is left to recomputeUpwards. The top folder has no siblings and is skipped.
void ScanStatesSteps::reconcileSiblings(FNPath* folder)
{
    NativePath parent = parentOf(folder);
    if (!parent) return;
    const int32 parentState = states.effectiveLocked(parent, nullptr);
    PathState* parentEntry = ownEntry(parent);
    const bool parentFlagged = parentEntry && parentEntry->isPartiallyExcluded();
    if (!isKnownState(parentState)) return;

    for (const NativePath& sibling : childFolders(parent))
    {
        if (sibling->isEqual(folder) || !browsable(sibling)) continue;
        PathState* entry = ownEntry(sibling);
        const int32 own = entry ? entry->getState() : kError;
        if (!isKnownState(own)) continue;
        // A sibling without an entry counts as kError, row 0. Under an excluded parent, column 5,
        // the table gives 4, so it gets an entry of its own as kExcluded. Under a partially
        // excluded parent it is excluded without asking the table.
        int32 next = (!entry && parentFlagged) ? static_cast<int32>(kExcluded)
                                               : kSiblingStates[own + 1][parentState + 1];
        if (next == kError) next = kNotScanned;
        if (next == own) continue;
        if (entry)
        {
            entry->setScanState(next);
            changes.record(entry);
        }
        else
        {
            addEntry(sibling, next);
        }
    }
}

void ScanStatesSteps::setOwnState(FNPath* folder, int32 state)
{
    PathState* entry = ownEntry(folder);
    if (!entry)
    {
        changes.record(addEntry(folder, state));
    }
    else if (entry->getState() != state)
    {
        entry->setScanState(state);
        changes.record(entry);
    }
}

// Condenses the children's states into the folder's. One scanning child makes the folder
// kScanning; complete and not scanned children together make it kPartiallyScanned. Excluded
// children count as a state only when there is nothing else: one not scanned and one excluded
// child give kNotScanned with the partial exclusion flag.
bool ScanStatesSteps::derive(FNPath* folder, const Seen& seen)
{
    int32 state = kPartiallyScanned;
    if (seen.scanning)
    {
        state = kScanning;
    }
    else if (seen.notScanned && !seen.complete && !seen.partial)
    {
        state = kNotScanned;
    }
    else if (seen.complete && !seen.notScanned && !seen.partial)
    {
        state = kCompletelyScanned;
        // With every child complete and nothing excluded, the folder's own entry says it all, so
        // the plain ones below can go.
        if (!seen.excluded && !seen.flagged) removeBelow(folder, true, false);
    }
    else if (seen.excluded && !seen.notScanned && !seen.complete && !seen.partial)
    {
        state = kExcluded;
        removeBelow(folder, true, true);
    }

    PathState* entry = ownEntry(folder);
    const bool isNew = entry == nullptr;
    if (isNew) entry = addEntry(folder, state);
    const int32 oldState = entry->getState();
    const bool oldFlag = entry->isPartiallyExcluded();
    entry->setScanState(state);
    // An excluded folder keeps its flag untouched, and the test below ignores the flag for it too.
    if (state != kExcluded) entry->setPartiallyExcluded(seen.excluded || seen.flagged);
    // A new entry was made with the final state and would look unchanged, hence isNew. The answer
    // decides whether recomputeUpwards climbs further.
    const bool recorded =
        isNew || oldState != state || (state != kExcluded && oldFlag != entry->isPartiallyExcluded());
    if (recorded) changes.record(entry);
    return recorded;
}

// With self set, only the folder itself is recomputed. Otherwise the climb starts at its parent
// and ends at the top, at a folder without usable children or at the first one whose entry did not
// change.
void ScanStatesSteps::recomputeUpwards(FNPath* start, bool self)
{
    NativePath folder = self ? NativePath(start) : parentOf(start);
    while (folder)
    {
        bool flagged = false;
        const int32 folderState = states.effectiveLocked(folder, &flagged);
        Seen seen;
        for (const NativePath& child : childFolders(folder))
        {
            PathState* entry = ownEntry(child);
            if (!entry)
            {
                // Writes down what the child has taken from the folder so far, before derive
                // changes the folder. If an excluded folder becomes kNotScanned because one child
                // was included, the other children must keep their exclusion in entries of their
                // own.
                if (!browsable(child)) continue;
                int32 state = kNotScanned;
                if (folderState == kError || folderState == kExcluded || flagged)
                    state = kExcluded;
                else if (folderState == kCompletelyScanned)
                    state = kCompletelyScanned;
                entry = addEntry(child, state);
            }
            seen.note(entry->getState(), entry->isPartiallyExcluded());
        }
        if (!seen.any()) return;
        // Only the climb continues: a folder recomputed for itself stops there.
        if (!derive(folder, seen) || self) return;
        folder = parentOf(folder);
    }
}

// Deletes the entries it removes, so pointers to entries below the folder must be looked up again
// afterwards.
void ScanStatesSteps::removeBelow(FNPath* folder, bool keepOwn, bool all)
{
    CmOrderedArray& entries = states.entries;
    if (!keepOwn)
    {
        auto own = owned(new PathState(folder->asInterface(), 0));
        // Repeats until nothing is found, so duplicates of the folder's entry go as well.
        while (entries.remove(own))
        {
        }
    }
    IPtr<PathState> probe = belowProbe(folder);
    int32 index = entries.findIndex(probe);
    if (index < 0) return;
    // The run of descendants is contiguous; step back in case the search landed
    // inside it.
    while (index > 0 && probe->compare(entries.at(index - 1)) == 0)
        --index;
    while (index < entries.getCount())
    {
        auto* entry = static_cast<PathState*>(entries.at(index));
        if (probe->compare(entry) != 0) break;
        const bool plain = entry->getState() != kExcluded && !entry->isPartiallyExcluded();
        // The root's probe also matches the root itself, which is not below it.
        const bool isFolderItself = entry->getNativePath() && entry->getNativePath()->isEqual(folder);
        // After a removal the next entry has moved to the same index, so the index advances only
        // past entries that stay.
        if (!isFolderItself && (all || plain))
            entries.removeAt(index);
        else
            ++index;
    }
}

// Turns excluded children into kNotScanned, descends into partially excluded ones and then derives
// the folder anew. With one complete and one excluded child, the folder ends as kPartiallyScanned
// without the flag.
void ScanStatesSteps::liftExclusions(FNPath* folder)
{
    const int32 folderState = states.effectiveLocked(folder, nullptr);
    Seen seen;
    for (const NativePath& child : childFolders(folder))
    {
        if (!browsable(child)) continue;
        PathState* entry = ownEntry(child);
        bool changed = false;
        if (!entry)
        {
            // A child without an entry keeps the completeness it had from the folder, which is no
            // change to record; otherwise it starts as not scanned.
            const int32 state = folderState == kCompletelyScanned ? kCompletelyScanned : kNotScanned;
            entry = addEntry(child, state);
            changed = state == kNotScanned;
        }
        else if (entry->getState() == kExcluded)
        {
            entry->setScanState(kNotScanned);
            changed = true;
        }
        else if (entry->isPartiallyExcluded())
        {
            const int32 before = entry->getState();
            liftExclusions(child);
            // The nested call may have changed the entries, so the child's entry is fetched again;
            // derive made sure that there is one.
            entry = ownEntry(child);
            entry->setPartiallyExcluded(false);
            changed = entry->getState() != before;
        }
        seen.note(entry->getState(), entry->isPartiallyExcluded());
        if (changed) changes.record(entry);
    }
    derive(folder, seen);
}

// False after shutdown, for a folder that does not exist and for a path the browse states cannot
// scan. An entry that is neither excluded nor partially excluded is left as it is.
bool ScanStatesSteps::includeFolder(FNPath* folder)
{
    if (ScanStates::isShutDown()) return false;
    {
        // The existence test may change the path it is given.
        auto probe = owned(static_cast<FNPath*>(folder->clone()));
        if (!NativeFileAccess::current().folderExists(probe)) return false;
    }
    const bool scannable = browse.supportsScanningPath(folder->asInterface());
    // A folder that cannot be scanned goes in as complete, so that it does not wait for a scan.
    const int32 startState = scannable ? kNotScanned : kCompletelyScanned;

    if (PathState* entry = ownEntry(folder))
    {
        if (entry->getState() == kExcluded)
        {
            entry->setScanState(startState);
            changes.record(entry);
            // The siblings come first, because recomputeUpwards reads their entries to derive the
            // parent.
            reconcileSiblings(folder);
            recomputeUpwards(folder, false);
        }
        else if (entry->isPartiallyExcluded() && !scannable)
        {
            // Keeps the folder's own entry, so the pointer stays good for the lines below.
            removeBelow(folder, true, true);
            entry->setScanState(kCompletelyScanned);
            entry->setPartiallyExcluded(false);
            changes.record(entry);
            reconcileSiblings(folder);
            recomputeUpwards(folder, false);
        }
        else if (entry->isPartiallyExcluded())
        {
            liftExclusions(folder);
            recomputeUpwards(folder, false);
        }
        return scannable;
    }

    std::vector<NativePath> passed;
    PathState* found = nullptr;
    // Collects the ancestors from the nearest upwards, up to and including the first one with an
    // entry.
    for (NativePath ancestor = parentOf(folder); ancestor && !found; ancestor = parentOf(ancestor))
    {
        passed.push_back(ancestor);
        found = ownEntry(ancestor);
    }
    // The ancestor already includes everything below it, so no entry is needed here.
    if (found && found->getState() != kExcluded && !found->isPartiallyExcluded()) return scannable;
    // If /A is excluded and /A/B/C is to be included, the siblings of /A/B and of /A are settled
    // while /A is still excluded. Afterwards C goes in, its own siblings follow, and the climb
    // turns /A/B and /A into partially excluded folders.
    if (found)
        for (const NativePath& ancestor : passed)
            reconcileSiblings(ancestor);
    changes.record(addEntry(folder, startState));
    reconcileSiblings(folder);
    recomputeUpwards(folder, false);
    return scannable;
}

} // namespace Quelmarsh::QmMedia::MediaService
