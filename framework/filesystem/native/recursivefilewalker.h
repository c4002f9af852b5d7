#pragma once

#include "base/ftypes.h"

#include <deque>

namespace Quelmarsh
{

class FNFileIterator;
class FNPath;
class FPath;

// Walks everything below its root folders, one folder at a time, holding at most one
// open listing. A folder found is answered and listed once the current folder is
// done, the one found last first; hidden folders and packages are answered but not
// entered, and a root's "Volumes" folder is neither answered nor entered. Files and
// links are answered; links are never followed.
//
// Walks over the mounted volumes (no start folder, volume kinds) come with the
// volume list.
class RecursiveFileWalker
{
public:
    // Copies the start folder as its one root.
    explicit RecursiveFileWalker(FPath* start);
    ~RecursiveFileWalker();
    RecursiveFileWalker(const RecursiveFileWalker&) = delete;
    RecursiveFileWalker& operator=(const RecursiveFileWalker&) = delete;

    // Starts over from the roots.
    void restart();
    // Takes effect at the next restart.
    void addRoot(FPath* folder);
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
