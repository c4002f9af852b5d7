/*
 * Decides which paths a media browser may show, by combining path lists with questions to the file
 * system. The constructor fills the never-show list and the volumes, then derives the root folders
 * by running isBrowsable on the top-level folders of the start-up volume. Later calls change or
 * read the lists under listsLock, while the volumes and root folders no longer change and are read
 * without it. The list and browse tests turn an incoming interface path into a native copy first,
 * so they work on an object they hold themselves.
 */
#include "media/model/browsestates.h"

#include "base/fstring.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "media/model/nativefileaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

namespace
{

// The folder the library keeps its own data in, never shown.
constexpr char16 kHiddenFolderName[] = u".quelmarsh";

// Volume kinds whose media are not scanned.
constexpr int32 kRemovableVolume = 4;
constexpr int32 kCompactDisc = 8;

// Holds one reference and gives it back with the scope.
template <class T>
struct Held
{
    explicit Held(T* object) : object(object) {}
    ~Held()
    {
        if (object) object->release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    T* object;
};

FNPath* nativeCopy(IPath2* path)
{
    // Starts as null, so a conversion that yields nothing is caught by the callers' tests.
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, path);
    return copy;
}

bool isInsideHiddenFolder(const FPath& path)
{
    Held<FPath> walker(path.clone());
    // Tests the path's own name first and then each parent's, so the folder itself counts as
    // inside.
    do
    {
        if (ConstString(walker->getName()).compare(ConstString(kHiddenFolderName)) == 0) return true;
    } while (walker->removeLastName());
    return false;
}

} // namespace

bool isRootPath(IPath2* path)
{
    char16 text[IPath::kPathBufferUnits] = {};
    return path && path->getFullText(text) == kResultOk && ConstString::strcmp16(text, u"/") == 0;
}

bool coversListedPath(const CmContainer& list, const FPath* path)
{
    if (!path) return false;
    for (int32 i = 0; i < list.getCount(); ++i)
    {
        // removeLastName shortens the walker, so it works on a clone and the listed entry stays
        // whole.
        Held<FPath> walker(static_cast<FPath*>(list.at(i))->clone());
        do
        {
            // With "/a/b/c" listed the walker passes "/a/b/c", "/a/b" and "/a", so "/a/b" is
            // covered but "/a/b/c/d" is not.
            if (walker->isEqual(path)) return true;
        } while (walker->removeLastName());
    }
    return false;
}

BrowseStates::BrowseStates() : rootFolders(new ListAdapter<IPath>)
{
    neverShowPaths.setOwnership(CmContainer::kOwned);
    neverHidePaths.setOwnership(CmContainer::kOwned);
    pendingImports.setOwnership(CmContainer::kOwned);
    volumes.setOwnership(CmContainer::kOwned);

    NativeFileAccess& access = NativeFileAccess::current();
    auto* temporary = new FNPath(kPathFolder);
    access.getTemporaryFolder(*temporary);
    neverShowPaths.add(temporary);

    CmArray hiddenVolumes;
    hiddenVolumes.setOwnership(CmContainer::kOwned);
    access.collectVolumes(&hiddenVolumes, FNFileSystem::kHiddenVolumesOnly);
    for (int32 i = 0; i < hiddenVolumes.getCount(); ++i)
    {
        auto* root = static_cast<FPath*>(hiddenVolumes.at(i));
        // hiddenVolumes owns its entries and releases them when the constructor ends, while
        // addUnlessListed consumes a reference, so the list needs one of its own.
        root->addRef();
        addUnlessListed(neverShowPaths, root);
    }

    access.collectVolumes(&volumes, 2);
    // Must come last: it searches volumes and asks isBrowsable, which reads the never-show list.
    // That call takes the read lock, so the constructor must not hold listsLock here.
    collectRootFolders();
}

BrowseStates::~BrowseStates()
{
    rootFolders->release();
}

void BrowseStates::collectRootFolders()
{
    FPath* startupRoot = nullptr;
    for (int32 i = 0; i < volumes.getCount() && !startupRoot; ++i)
    {
        auto* root = static_cast<FPath*>(volumes.at(i));
        if (isRootPath(root->asInterface())) startupRoot = root;
    }
    if (!startupRoot) return;

    Held<FFileIterator> items(NativeFileAccess::current().createIterator(startupRoot, false, true));
    if (!items) return;
    while (FPath* item = items->next())
    {
        if (!item->fitsPathLimit() || !item->isFolder()) continue;
        // Built from the name: a listing of "/" names its items "//name", which would
        // never compare equal to the folder's own path nor to a never-show entry.
        Held<FNPath> copy(nativeCopy(startupRoot->asInterface()));
        if (!copy) continue;
        copy->appendName(PathUnits::of(item->getName()), kPathFolder);
        // The iterator has just listed these folders, so the existence and volume tests are
        // skipped; the lists and the hidden test still apply.
        if (!isBrowsable(copy->asInterface(), kSkipDiskChecks | kSkipVolumeCheck)) continue;
        rootFolders->addItem(copy->asInterface());
    }
}

void BrowseStates::addUnlessListed(CmArray& list, FPath* path)
{
    // The caller's reference is used up either way: released for a duplicate, kept by the list
    // otherwise.
    if (list.containsEqual(path))
        path->release();
    else
        list.add(path);
}

void BrowseStates::neverShow(FPath* path)
{
    if (!path) return;
    FWriteGuard guard(listsLock);
    addUnlessListed(neverShowPaths, path);
}

void BrowseStates::neverHide(FPath* path)
{
    if (!path) return;
    FWriteGuard guard(listsLock);
    addUnlessListed(neverHidePaths, path);
}

void BrowseStates::setImportPending(IPath2* path, bool done)
{
    FNPath* copy = nativeCopy(path);
    if (!copy) return;
    FWriteGuard guard(listsLock);
    if (done)
    {
        // The fresh copy serves only as a search key for the equal entry, so it is released
        // afterwards.
        pendingImports.remove(copy);
        copy->release();
    }
    else
    {
        pendingImports.add(copy);
    }
}

bool BrowseStates::hasNoPendingImport(IPath2* path)
{
    Held<FNPath> copy(nativeCopy(path));
    if (!copy) return true;
    FReadGuard guard(listsLock);
    return !coversListedPath(pendingImports, copy.object);
}

bool BrowseStates::isOnNeverShowList(const FPath& path) const
{
    for (int32 i = 0; i < neverShowPaths.getCount(); ++i)
    {
        auto* entry = static_cast<FPath*>(neverShowPaths.at(i));
        // A folder entry covers everything below it, while any other entry blocks only an equal
        // path.
        if ((entry->isFolder() && path.isDescendantOf(entry)) || path.isEqual(entry)) return true;
    }
    return false;
}

bool BrowseStates::isBrowsable(IPath2* path, int32 flags)
{
    Held<FNPath> copy(nativeCopy(path));
    if (!copy) return false;
    NativeFileAccess& access = NativeFileAccess::current();
    const bool checkDisk = (flags & kSkipDiskChecks) == 0;

    // Held to the end, since the never-hide list is read after the disk tests as well.
    FReadGuard guard(listsLock);
    if (isOnNeverShowList(*copy.object)) return false;
    if (checkDisk && copy->isFile() && !access.exists(copy.object)) return false;

    // The disk checks may change the path they are given (a folder test makes it a
    // folder path), so they work on a copy of their own.
    Held<FNPath> probe(copy->clone());
    if (checkDisk && probe->isFolder() && !access.folderExists(probe.object)) return false;
    if ((flags & kSkipVolumeCheck) == 0 && access.getVolumeKind(probe.object) == 0) return false;
    // The never-hide list alone decides a hidden item; the folder-name test below is for the
    // others.
    if (access.isHidden(probe.object)) return coversListedPath(neverHidePaths, probe.object);
    return !isInsideHiddenFolder(*probe.object);
}

bool BrowseStates::isHidden(FPath* path)
{
    return NativeFileAccess::current().isHidden(path);
}

bool BrowseStates::supportsScanningPath(IPath2* path)
{
    FNPath* native = path ? FNPath::queryNative(path) : nullptr;
    if (!native) return false;
    const int32 kind = NativeFileAccess::current().getVolumeKind(native);
    return kind != kRemovableVolume && kind != kCompactDisc;
}

} // namespace Quelmarsh::QmMedia::MediaService
