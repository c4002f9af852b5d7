/*
 * Walks folder trees without recursion: pending is a queue of folders still to be listed, and
 * next() takes the front one, lists it through an FNFileIterator and puts the subfolders it finds
 * back at the front. The roots are held apart from that queue, and restart() clones them into it,
 * so a walk can be repeated. The paths in both deques and currentFolder are references that the
 * walker has to release.
 */
#include "framework/filesystem/native/recursivefilewalker.h"

#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfileiterator.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh
{

namespace
{
FNPath* nativeCopy(FPath* path)
{
    FNPath* copy = nullptr;
    FNPath::cloneIfNative(copy, path);
    return copy;
}

void releaseAll(std::deque<FNPath*>& paths)
{
    for (FNPath* path : paths)
        path->release();
    paths.clear();
}
} // namespace

RecursiveFileWalker::RecursiveFileWalker(FPath* start)
{
    if (start)
        addRoot(start);
    else
        addVolumes(FNFileSystem::kAllShownVolumes);
    restart();
}

RecursiveFileWalker::RecursiveFileWalker(Volumes volumes)
{
    addVolumes(volumes.mask);
    restart();
}

RecursiveFileWalker::RecursiveFileWalker(const CmContainer& folders)
{
    CmIterator* it = folders.newIterator();
    while (!it->atEnd())
        if (auto* object = it->next(); object && object->isTypeOf(FPath::getFClassID(), true))
            addRoot(static_cast<FPath*>(object));
    delete it;
    // Reached too when the list had elements but none of them became a root.
    if (roots.empty()) addVolumes(FNFileSystem::kAllShownVolumes);
    restart();
}

void RecursiveFileWalker::addVolumes(uint32 mask)
{
    FNFileSystem* native = FNFileSystem::instance();
    if (!native) return;
    CmLinkedList volumes;
    volumes.setOwnership(CmContainer::kOwned);
    native->collectVolumes(&volumes, mask);
    for (const CmLinkedList::Node* node = volumes.getHead(); node; node = node->next)
        addRoot(static_cast<FPath*>(node->element));
}

RecursiveFileWalker::~RecursiveFileWalker()
{
    dropListing();
    releaseAll(pending);
    releaseAll(roots);
}

void RecursiveFileWalker::addRoot(FPath* folder)
{
    // A path that cloneIfNative leaves uncopied is skipped, and the caller is not told.
    if (FNPath* copy = nativeCopy(folder)) roots.push_back(copy);
}

void RecursiveFileWalker::restart()
{
    dropListing();
    releaseAll(pending);
    // Clones, because next() uses up and releases the queued paths, while the roots must last for
    // isRoot() and the next restart.
    for (FNPath* root : roots)
        pending.push_back(static_cast<FNPath*>(root->clone()));
}

void RecursiveFileWalker::dropListing()
{
    if (iterator) iterator->release();
    if (currentFolder) currentFolder->release();
    // Nulled because restart(), next() and the destructor can call this again with no listing
    // open.
    iterator = nullptr;
    currentFolder = nullptr;
}

bool RecursiveFileWalker::isRoot(const FPath* folder) const
{
    for (const FNPath* root : roots)
        if (root->isEqual(folder)) return true;
    return false;
}

FPath* RecursiveFileWalker::currentItem()
{
    return iterator ? iterator->current() : nullptr;
}

FPath* RecursiveFileWalker::next()
{
    FNFileSystem* files = FNFileSystem::instance();
    for (;;)
    {
        while (!iterator)
        {
            if (pending.empty() || !files) return nullptr;
            FNPath* folder = pending.front();
            pending.pop_front();
            // A queued folder can be gone when its turn comes, and a root may not exist at all;
            // either is passed over without an item.
            if (!files->folderExists(folder))
            {
                folder->release();
                continue;
            }
            iterator = new FNFileIterator(folder, false, false);
            currentFolder = folder;
        }
        FPath* item = iterator->next();
        if (!item)
        {
            dropListing();
            continue;
        }
        if (!item->isFolder() || item->isPackage() || !item->isVisible()) return item;
        // Tested after the line above, so a file or hidden folder of this name is still answered,
        // as is a "Volumes" folder further down.
        if (isRoot(currentFolder) && ConstString(u"Volumes").compare(item->getName()) == 0) continue;
        // With roots A and B, and subfolders x and then y found in A, the queue grows from B to x,
        // B and then y, x, B, so A's tree is finished before B starts.
        pending.push_front(nativeCopy(item));
        return item;
    }
}

} // namespace Quelmarsh
