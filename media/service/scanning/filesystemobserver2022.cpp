/*
 * Decides which folders the file monitor watches and who is registered for their changes. The
 * constructor fills the filters, hooks the observer to the monitor and, if configured, watches the
 * volumes. The observer's own watches are counted per path text under watchLock, while other
 * listeners get one adapter each under adapterLock. Both kinds end up in one registry, where
 * adding a registration goes with starting a native watch and unregister stops that watch again.
 */
#include "media/service/scanning/filesystemobserver2022.h"

#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/services/fmessenger.h"
#include "framework/services/logentry.h"
#include "media/database/volumeroots.h"
#include "media/service/scanning/filesysreactiontarget.h"
#include "media/service/scanning/filesystemlisteneradapter.h"
#include "media/service/scanning/timestampdelegatelog8.h"
#include "media/service/varnholdaccess.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"
#include "system/fs/imonitor.h"

#include <algorithm>
#include <mutex>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr uint32 kLocalDiskVolumes = 2;
constexpr uint32 kNetworkVolumes = 32;

// The native path of any path object, its kind kept; null for none.
IPtr<FNPath> nativeOf(IPath* path)
{
    if (!path) return {};
    IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
    if (!full) return {};
    FNPath* native = nullptr;
    FNPath::fromInterface(native, full.get());
    return owned(native);
}

std::string textOf(FPath* path)
{
    return path ? path->toUtf8String() : std::string();
}

} // namespace

FileSystemObserver2022::FileSystemObserver2022(ILogWriter* writer, std::shared_ptr<FS::IMonitor> monitor,
                                               std::unique_ptr<IFileSysReactionTarget> reactionTarget)
    : native(std::move(monitor)), logWriter(writer), reaction(std::move(reactionTarget))
{
    FNPath trash;
    trashFolder = textOf(&SystemFolders::getTrashFolder(trash));
    // The includes are in place before addListener, so the first change reported already meets
    // them.
    addIncludes();
    if (FS::IMonitor* changes = native.getMonitor())
    {
        if (gLogLevel > 3)
        {
            auto delegate = owned<ILogWriter>(new TimeStampDelegateLog8(logWriter));
            changes->setLogWriter(delegate);
        }
        changes->addListener(this);
    }
    watchVolumes();
}

void FileSystemObserver2022::addIncludes()
{
    filters.addInclude("/Volumes/.*");
    for (const std::string& root : VolumeRoots::instance().roots())
    {
        if (root == "/") continue;
        IPtr<FNPath> folder = owned(FNPath::newFolderFromUtf8(root));
        addIncludeRegExFilter(folder);
    }
    using Getter = FNPath& (*)(FNPath&);
    for (Getter getter : {&SystemFolders::getPicturesFolder, &SystemFolders::getMusicFolder,
                          &SystemFolders::getDocumentsFolder, &SystemFolders::getMoviesFolder,
                          &SystemFolders::getDownloadsFolder, &SystemFolders::getDesktopFolder})
    {
        FNPath folder(kPathFolder);
        addIncludeRegExFilter(&getter(folder));
    }
    for (const std::string& expression : ObserverPathFilters::builtInIncludes())
        filters.addInclude(expression);
}

void FileSystemObserver2022::addIncludeRegExFilter(FPath* folder)
{
    // An empty text means that there is no folder, and no include is built from it.
    const std::string text = textOf(folder);
    if (text.empty()) return;
    const std::string expression = ObserverPathFilters::folderInclude(text);
    logPrintf(logWriter, "FileSystemObserver::addIncludeRegExFilter: (%s)\n", expression.c_str());
    filters.addInclude(expression);
}

// Watches the local disk and network volumes if the config flag is set, and keeps their roots so
// that the destructor can undo exactly these watches.
void FileSystemObserver2022::watchVolumes()
{
    {
        VarnholdAccess access;
        if (!access.getConfigFlag("VH_MONITOR_VOLUMES")) return;
    }
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return;
    for (uint32 kind : {kLocalDiskVolumes, kNetworkVolumes})
    {
        CmLinkedList roots;
        roots.setOwnership(CmContainer::kOwned);
        files->collectVolumes(&roots, kind);
        for (int32 i = 0, count = roots.getCount(); i < count; ++i)
        {
            auto* root = dynamic_cast<FNPath*>(roots.at(i));
            if (!root) continue;
            watchPath(root->asInterface());
            watchedVolumes.emplace_back(root);
        }
    }
}

FileSystemObserver2022::~FileSystemObserver2022()
{
    for (const IPtr<FNPath>& volume : watchedVolumes)
        unWatchPath(volume->asInterface());
    if (FS::IMonitor* changes = native.getMonitor())
    {
        changes->removeListener(this);
        changes->stop();
    }
    if (gMessenger) gMessenger->cancelPosted(messageReceiver());
    {
        Base::Thread::FGuard guard(adapterLock);
        // The registry refers to the adapters by plain pointer, so their registrations must go
        // before adapters.clear() frees them.
        for (const auto& adapter : adapters)
            registry.removeAll(adapter.get());
        adapters.clear();
    }
    // Watches made through watchPath by callers other than the constructor may still be registered
    // at this point.
    registry.removeAll(ownListener());
    native.releaseAll();
}

// The casts matter because each interface may sit at a different address inside the object. The
// two interfaces matched here are counted by the addRef below; other ids go to CmObject.
tresult FileSystemObserver2022::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IFileSysMonitor::iid)
        *object = static_cast<IFileSysMonitor*>(this);
    else if (interfaceId == IFileSysListener::iid)
        *object = static_cast<IFileSysListener*>(this);
    else
        return CmObject::queryInterface(interfaceId, object);
    addRef();
    return kResultOk;
}

// --- watching and registration ---------------------------------------------------

void FileSystemObserver2022::watchPath(IPath* path)
{
    IPtr<FNPath> folder = nativeOf(path);
    if (!folder) return;
    const std::string text = folder->toUtf8String();
    if (text == "/")
    {
        logPrintf(logWriter, "FileSysObserver::watchPath (%s) ---- IGNORED !!!\n", text.c_str());
        return;
    }
    logPrintf(logWriter, "FileSysObserver::watchPath (%s)\n", text.c_str());
    Base::Thread::FGuard guard(watchLock);
    // The first watch of a path reads 0 here and goes on; a second one reads 1, leaves the count
    // at 2 and returns, so the path is registered and started once.
    if (watchCounts[text]++ > 0) return;
    filters.addWatchedFolder(text);
    registry.add(ownListener(), folder, kOwnRegistrationFlags);
    native.start(folder);
}

// Undoes one watchPath. With two watches, the first call lowers the count to 1 and ends there; the
// second reaches 0 and drops the filter entry, the registration and the native watch. A path that
// is not watched changes nothing.
void FileSystemObserver2022::unWatchPath(IPath* path)
{
    IPtr<FNPath> folder = nativeOf(path);
    if (!folder) return;
    const std::string text = folder->toUtf8String();
    if (text == "/")
    {
        logPrintf(logWriter, "FileSysObserver::unWatchPath (%s) ---- IGNORED !!!\n", text.c_str());
        return;
    }
    logPrintf(logWriter, "FileSystemObserver::unWatchPath (%s)\n", text.c_str());
    Base::Thread::FGuard guard(watchLock);
    auto found = watchCounts.find(text);
    if (found == watchCounts.end()) return;
    if (--found->second > 0) return;
    watchCounts.erase(found);
    filters.removeWatchedFolder(text);
    unregister(ownListener(), folder);
}

// True if the folder, or one above it, has a watch beyond those the constructor made. A volume
// watched only by the constructor has count 1 and one volume watch, and 1 > 1 fails; one more
// watchPath on it gives 2 > 1.
bool FileSystemObserver2022::watchesForOwnReaction(FPath* folder)
{
    const std::string text = textOf(folder);
    if (text.empty()) return false;
    Base::Thread::FGuard guard(watchLock);
    for (const auto& [watched, count] : watchCounts)
        if ((text == watched || ObserverPathFilters::isBelow(text, watched)) && count > volumeWatchesOf(watched))
            return true;
    return false;
}

// A root collected under both volume kinds counts twice here, just as watchPath counted it twice.
int32 FileSystemObserver2022::volumeWatchesOf(const std::string& text) const
{
    // Made by the constructor and never changed after it.
    return int32(std::count_if(watchedVolumes.begin(), watchedVolumes.end(),
                               [&](const IPtr<FNPath>& volume) { return volume->toUtf8String() == text; }));
}

// Gives each listener one adapter and reuses it for later paths, because the registry tells
// listeners apart by adapter. A null listener or a path without a native form gives false.
bool FileSystemObserver2022::registerPath(IFileSysListener* listener, IPath* path, int32 flags)
{
    IPtr<FNPath> folder = nativeOf(path);
    if (!listener || !folder) return false;
    Base::Thread::FGuard guard(adapterLock);
    FileSystemListenerAdapter* adapter = nullptr;
    for (const auto& present : adapters)
        if (present->getListener() == listener) adapter = present.get();
    if (!adapter)
        adapter = adapters.emplace_back(std::make_unique<FileSystemListenerAdapter>(listener)).get();
    registry.add(adapter, folder, flags);
    native.start(folder);
    return true;
}

// A null path removes all of the listener's registrations. True comes back only when none is left
// and the adapter is gone; false also covers a removal that leaves others in place.
bool FileSystemObserver2022::removeRegistry(IFileSysListener* listener, IPath* path)
{
    if (!listener) return false;
    IPtr<FNPath> folder = nativeOf(path);
    // A path that cannot be converted must stop here, as unregister would take the null folder to
    // mean every path.
    if (path && !folder) return false;
    Base::Thread::FGuard guard(adapterLock);
    auto found = std::find_if(adapters.begin(), adapters.end(),
                              [&](const auto& adapter) { return adapter->getListener() == listener; });
    if (found == adapters.end()) return false;
    if (!unregister(found->get(), folder)) return false;
    // Comes after unregister, since the registry refers to the adapter until then.
    adapters.erase(found);
    return true;
}

// Runs under watchLock for the observer's own listener and under adapterLock for the adapters. The
// result tells whether the listener has no registration left.
bool FileSystemObserver2022::unregister(IFileSystemListener* listener, FNPath* path)
{
    if (!path)
    {
        for (const IPtr<FNPath>& registered : registry.removeAll(listener))
            native.stop(registered);
        return true;
    }
    const ListenerRemoval removal = registry.remove(listener, path->toUtf8String());
    // Only a registration that was there gives back its native watch: another
    // listener's watch of the path must not lose a count.
    if (removal.removed) native.stop(path);
    return removal.noneLeft;
}

// --- filters --------------------------------------------------------------------

void FileSystemObserver2022::addExcludeFilter(IPath* path)
{
    // A path that yields no pattern adds no filter.
    const String pattern = ObserverPathFilters::excludePatternOf(path);
    if (!pattern.isEmpty()) filters.addExcludePattern(pattern);
}

void FileSystemObserver2022::removeExcludeFilter(IPath*) {}

bool FileSystemObserver2022::containsExcludeFilter(IPath* path)
{
    if (!path) return false;
    // The path is turned into the same pattern form that addExcludeFilter stores, so the two can
    // be compared.
    String pattern = ObserverPathFilters::excludePatternOf(path);
    return filters.isPathExcluded(pattern.text16());
}

bool FileSystemObserver2022::isPathExcluded(const char16* pathText)
{
    return filters.isPathExcluded(pathText);
}

} // namespace Quelmarsh::QmMedia::MediaService
