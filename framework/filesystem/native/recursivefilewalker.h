#pragma once

#include "base/ftypes.h"

#include <deque>

namespace Quelmarsh
{

class CmContainer;
class FNFileIterator;
class FNPath;
class FPath;

// Walks everything below its root folders, one folder at a time, holding at most one
// open listing. A folder found is answered and listed once the current folder is
// done, the one found last first; hidden folders and packages are answered but not
// entered, and a root's "Volumes" folder is neither answered nor entered. Files and
// links are answered; links are never followed.
// Without a start folder a walk covers every shown volume (kinds mask 126).
class RecursiveFileWalker
{
public:
    // A volume-kind mask to start from.
    struct Volumes
    {
        uint32 mask;
    };

    // Copies the start folder as its one root; without one, every shown volume.
    explicit RecursiveFileWalker(FPath* start);
    // The volumes of the mask's kinds.
    explicit RecursiveFileWalker(Volumes volumes);
    // Copies of the list's folders; every shown volume when the list is empty.
    explicit RecursiveFileWalker(const CmContainer& folders);
    ~RecursiveFileWalker();
    RecursiveFileWalker(const RecursiveFileWalker&) = delete;
    RecursiveFileWalker& operator=(const RecursiveFileWalker&) = delete;

    // Starts over from the roots.
    void restart();
    // Take effect at the next restart.
    void addRoot(FPath* folder);
    void addVolumes(uint32 mask);
    // The next item (owned by the walker, valid until the next call), or null when
    // the walk is over.
    FPath* next();
    // The item at the position of the listing in progress (the one its next step
    // answers), or null.
    FPath* currentItem();

private:
    void dropListing();
    bool isRoot(const FPath* folder) const;

    FNFileIterator* iterator = nullptr;
    std::deque<FNPath*> pending;
    std::deque<FNPath*> roots;
    FNPath* currentFolder = nullptr;
};

} // namespace Quelmarsh
