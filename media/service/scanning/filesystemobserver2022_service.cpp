/*
 * Connects the observer to the media service's parts and keeps the process-wide instance. The
 * public constructor passes on a native monitor and a ServiceReactionTarget, which the observer
 * calls to scan, remove or move what a change names. Parts are looked up afresh on each call, and
 * a missing one means no action or a default answer.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "media/database/mediabase.h"
#include "media/model/listadapter.h"
#include "media/model/nativefileaccess.h"
#include "media/model/scanrequest.h"
#include "media/service/scanning/filesysreactiontarget.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanstate.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"
#include "system/fs/imonitor.h"

#include <mutex>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The observer's reaction reaches the service's parts, each through a scope of its own.
class ServiceReactionTarget final : public IFileSysReactionTarget
{
public:
    bool isAvailable() override
    {
        VarnholdAccess access;
        return access.isActive() && FNFileSystem::instance();
    }

    bool isExcluded(FNPath* path) override
    {
        VarnholdAccess access;
        ScanStates* states = access.getScanStates();
        // Without scan states, or after shutdown, the path counts as excluded, so the observer
        // drops the change.
        return !states || ScanStates::isShutDown() || states->getScanState(path->asInterface()) == kExcluded;
    }

    void scanAdded(FNPath* path) override
    {
        VarnholdAccess access;
        FileSystemCache* cache = access.getFileSystemCache();
        if (!cache) return;
        auto* paths = new ListAdapter<IPath>;
        paths->addItem(path->asInterface());
        ScanRequest request;
        request.pathList = paths;
        request.deep = 1;
        request.urgent = 1;
        request.forceRescan = 1;
        request.mustNotifyDataBaseObservers = 1;
        // A new folder, made or moved in, brings its own medium and what it holds: a
        // folder scan of its own makes both, where a file scan would find no medium.
        if (NativeFileAccess::current().folderExists(path))
            setNotifyScanState(request, true);
        else
            request.singleFileScan = 1;
        cache->triggerScanning(request);
        // The creating reference is given up only after triggerScanning returns, which keeps the
        // list alive throughout that call.
        paths->release();
    }

    void removeBelow(FNPath* path) override
    {
        VarnholdAccess access;
        if (MediaBase* databases = access.getMediaBase()) databases->removeMedia(path, true);
    }

    bool forgetMissingPath(FNPath* path) override
    {
        VarnholdAccess access;
        FileSystemCache* cache = access.getFileSystemCache();
        // True makes the observer scan the new path as an addition; false, also the answer without
        // a cache, makes it call move instead.
        return cache && cache->forgetMissingPath(path->asInterface(), true);
    }

    void move(FNPath* oldPath, FNPath* path) override
    {
        VarnholdAccess access;
        if (MediaBase* databases = access.getMediaBase()) databases->move(oldPath, path, true);
    }
};

// Null when there is no file system or it cannot create a monitor; the observer's constructor
// accepts that.
std::shared_ptr<FS::IMonitor> nativeMonitor()
{
    FS::FilesystemBase* files = FS::resolveDefault();
    if (!files) return {};
    FS::Result<std::shared_ptr<FS::IMonitor>> made = files->createMonitor();
    return made ? made.value() : nullptr;
}

std::mutex& observerLock()
{
    static std::mutex lock;
    return lock;
}

FileSystemObserver2022* theObserver = nullptr; // under observerLock

} // namespace

FileSystemObserver2022::FileSystemObserver2022(ILogWriter* writer)
    : FileSystemObserver2022(writer, nativeMonitor(), std::make_unique<ServiceReactionTarget>())
{
}

FileSystemObserver2022* createFileSystemObserver2022(ILogWriter* logWriter)
{
    std::lock_guard guard(observerLock());
    // The creating reference stays with theObserver, and later calls ignore their writer. The
    // constructor runs under this non-recursive mutex, so it must not call back into the create or
    // release function.
    if (!theObserver) theObserver = new FileSystemObserver2022(logWriter);
    return theObserver;
}

void releaseFileSystemObserver2022()
{
    FileSystemObserver2022* observer = nullptr;
    {
        std::lock_guard guard(observerLock());
        // Cleared under the mutex but released after it, so a destructor run does not hold the
        // mutex. A repeated call finds null and does nothing.
        observer = std::exchange(theObserver, nullptr);
    }
    if (observer) observer->release();
}

} // namespace Quelmarsh::QmMedia::MediaService
