#pragma once

#include "base/iptr.h"
#include "media/service/scanstates.h"

#include <vector>

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::QmMedia::MediaService
{

// A native path with one reference, given back at the end of the scope.
using NativePath = IPtr<FNPath>;

// A new native copy of any path; null for null.
NativePath nativePathOf(IPath* path);
// The parent folder, or null at the top.
NativePath parentOf(FNPath* path);

// The derivations of the scan states, run with the states lock held for writing. Each
// records what it changes in the operation's change list.
class ScanStatesSteps
{
public:
    ScanStatesSteps(ScanStates& states, ScanStates::Changes& changes, BrowseStates& browse)
        : states(states), changes(changes), browse(browse)
    {
    }

    // Step J: whether the folder is to be scanned.
    bool includeFolder(FNPath* folder);
    // Step R.
    void reconcileSiblings(FNPath* folder);
    // Step O.
    void setOwnState(FNPath* folder, int32 state);
    // Step U.
    void recomputeUpwards(FNPath* folder, bool self);
    // Step B: the folder's own entry too unless keepOwn; every entry below, or with all
    // false only those neither excluded nor flagged.
    void removeBelow(FNPath* folder, bool keepOwn, bool all);
    // Step L.
    void liftExclusions(FNPath* folder);

    PathState* ownEntry(FNPath* folder);
    // Takes a native copy of the path; the entries own the new entry.
    PathState* addEntry(FNPath* folder, int32 state);

private:
    // The scan states seen among a folder's children.
    struct Seen
    {
        bool notScanned = false, scanning = false, complete = false, partial = false, excluded = false;
        bool flagged = false;
        void note(int32 state, bool flag);
        bool any() const { return notScanned || scanning || complete || partial || excluded; }
    };

    // Step D: answers whether the folder's entry was recorded.
    bool derive(FNPath* folder, const Seen& seen);
    // The folders on disk inside the folder, with texts within the path limit.
    std::vector<NativePath> childFolders(FNPath* folder);
    bool browsable(FNPath* folder);

    ScanStates& states;
    ScanStates::Changes& changes;
    BrowseStates& browse;
};

} // namespace Quelmarsh::QmMedia::MediaService
