/*
 * Keeps the list of user content folders and the active one among them, and tells the Varnhold
 * service about them. updateUserContent drops folders that are gone and sees to it that there is
 * an active one, setActiveUserLocation switches to another, and protectUserContent and
 * watchUserContentFolders go over the listed folders for the service and its file observer. The
 * active folder is held twice, by activeUserLocation and by qyxSoundUserContent, so a reference is
 * added whenever it enters the list.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/model/heldpointer.h"
#include "media/service/ifilesysmonitor.h"
#include "media/service/ivarnhold.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

namespace
{

bool isFolderOnDisk(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->folderExists(path);
}

FNPath* folderAt(const CmArray& folders, int32 index)
{
    // The cast is unchecked: the lists must hold nothing but FNPath.
    return static_cast<FNPath*>(folders.at(index));
}

// A native copy of any path; null for null.
FNPath* nativeCopyOf(FPath* path)
{
    if (!path) return nullptr;
    // Paths of another kind are converted through their interface, and null comes back if that
    // yields nothing. The caller owns the copy.
    if (auto* native = dynamic_cast<FNPath*>(path)) return native->clone();
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, path->asInterface());
    return copy;
}

} // namespace

bool ContentManager::updateUserContent()
{
    if (varnhold)
    {
        // Collected first, because removing while counting up would skip entries. The plain
        // pointers are borrowed from the list, so the service is told before the list lets them
        // go.
        std::vector<FNPath*> vanished;
        for (int32 i = 0; i < qyxSoundUserContent.getCount(); ++i)
            if (!isFolderOnDisk(folderAt(qyxSoundUserContent, i)))
                vanished.push_back(folderAt(qyxSoundUserContent, i));
        for (FNPath* folder : vanished)
            varnhold->remove(folder->asInterface(), true, false);
        for (FNPath* folder : vanished)
            qyxSoundUserContent.remove(folder);
    }

    if (activeUserLocation)
    {
        // An active folder that is no longer listed is given up, and the default one below takes
        // its place.
        if (qyxSoundUserContent.containsEqual(activeUserLocation)) return true;
        clearActiveUserLocation();
    }

    FNPath* support = SystemFolders::getFolder(SystemFolders::kUserFolder);
    if (!support) return false;
    activeUserLocation = support->clone();
    activeUserLocation->appendName(kUserContentFolderName, kPathFolder);
    // The user's own content: for the user alone.
    if (!isFolderOnDisk(activeUserLocation))
        if (FNFileSystem* files = FNFileSystem::instance()) files->createPrivateFolder(activeUserLocation);
    // The disk is asked again instead of relying on the creation call, so a missing file system
    // and a failed creation both end here.
    if (!isFolderOnDisk(activeUserLocation))
    {
        clearActiveUserLocation();
        return false;
    }
    activeUserLocation->addRef();
    qyxSoundUserContent.add(activeUserLocation);
    return true;
}

bool ContentManager::protectUserContent()
{
    IVarnhold* service = announcingVarnhold();
    if (!service) return true;
    for (const CmArray* folders : {&qyxSoundUserContent, &qyxSoundContentFolders})
        for (int32 i = 0; i < folders->getCount(); ++i)
        {
            IPtr<FNPath> copy = owned(folderAt(*folders, i)->clone());
            service->neverHide(copy->asInterface());
        }
    return true;
}

void ContentManager::setActiveUserLocation(FPath* folder)
{
    // Copied before the old location is released, since folder may be that very object. Without a
    // copy the active location stays as it was.
    FNPath* copy = nativeCopyOf(folder);
    if (!copy) return;
    // The former location stays in qyxSoundUserContent; only the active role moves on.
    if (activeUserLocation) activeUserLocation->release();
    activeUserLocation = copy;
    activeUserLocation->addRef();
    qyxSoundUserContent.add(activeUserLocation);
    if (varnhold)
    {
        varnhold->neverHide(copy->asInterface());
        varnhold->include(copy->asInterface(), true, false, false, false, false, false);
        if (watchUserContent)
            if (IFileSysMonitor* observer = varnhold->getFileSysObserver())
                observer->watchPath(copy->asInterface());
    }
    deferUpdate(kContentChanged);
}

void ContentManager::watchUserContentFolders()
{
    if (watchUserContent) return;
    // Set even when there is no observer, so a second call does nothing. setActiveUserLocation
    // reads the flag to watch folders that come later.
    watchUserContent = true;
    IFileSysMonitor* observer = varnhold ? varnhold->getFileSysObserver() : nullptr;
    if (!observer) return;
    for (int32 i = 0; i < qyxSoundUserContent.getCount(); ++i)
        observer->watchPath(folderAt(qyxSoundUserContent, i)->asInterface());
}

FNPath* ContentManager::activeUserLocationPath()
{
    // Refreshed before use, so a vanished location can be replaced first. The manager keeps
    // ownership of the returned path, which can be null when no location could be set up.
    updateUserContent();
    return activeUserLocation;
}

void ContentManager::addUserContentFolders(CmContainer& pathList) const
{
    // Clones are handed out, so changes to the paths in the caller's list do not reach the
    // manager's own.
    for (int32 i = 0; i < qyxSoundUserContent.getCount(); ++i)
        pathList.add(folderAt(qyxSoundUserContent, i)->clone());
}

void ContentManager::addContentFolders(CmContainer& pathList) const
{
    for (int32 i = 0; i < qyxSoundContentFolders.getCount(); ++i)
        pathList.add(folderAt(qyxSoundContentFolders, i)->clone());
}

} // namespace Quelmarsh::QmMedia
