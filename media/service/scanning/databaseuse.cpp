// The file-system cache's and the scan items' use of the set of databases and the scan
// states.
#include "base/frwlock.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabase.h"
#include "media/model/iattributes.h"
#include "media/model/pattributes.h"
#include "media/service/scanning/collectworkbase.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanning/scanworks.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

void FileSystemCache::initializeVolumeScanStates(VarnholdAccess& access)
{
    if (!access.getConfigFlag(nullptr)) return;
    access.updateSplashText(u"File System Cache");
    MediaBase* base = access.getMediaBase();
    ScanStates* states = access.getScanStates();
    FNFileSystem* files = FNFileSystem::instance();
    if (base && files)
    {
        CmLinkedList roots;
        roots.setOwnership(CmContainer::kOwned);
        files->collectVolumes(&roots, NativeVolumes::kHarddisk | NativeVolumes::kNetwork);
        for (int32 i = 0, count = roots.getCount(); i < count; ++i)
        {
            auto* root = dynamic_cast<FPath*>(roots.at(i));
            if (!root) continue;
            bool covered = false;
            {
                Base::Thread::FReadGuard guard(base->getLock());
                MediaDataBase* chosen = base->selectDatabase(root);
                covered = chosen && chosen != base->getLocalDatabase();
            }
            // Unknown paths answer kExcluded too: the database knows more of them.
            if (!covered || (states && states->getScanState(root->asInterface()) != kExcluded)) continue;
            access.updateSplashText(u"Database Scan States");
            updateScanStatesFromDatabase(root->asInterface());
        }
    }
    access.updateSplashText(u"Database Scan States finished");
}

void FileSystemCache::lookupInDatabases(VarnholdAccess& access, const ScanRequest& request)
{
    if (MediaBase* base = access.getMediaBase()) base->lookupChilds(request);
}

bool FileSystemCache::isExcludedFolder(VarnholdAccess& access, IPath* folder)
{
    ScanStates* states = access.getScanStates();
    return !states || states->getScanState(folder) == kExcluded;
}

// A factory scan's folders are written once their notices come out of the writers:
// each goes behind everything the scan queued. Factory scans queued through a lookup
// tell nothing.
void ScanWorkBase::queueFactoryScanDone()
{
    VarnholdAccess access;
    if (!access.isActive() || !request.pathList || request.isQueuedAsFactoryScan() ||
        !request.nonInterruptibleFactoryScan)
        return;
    IPtr<ITList<IPath>> paths = pathListOf(request.pathList);
    for (int32 i = 0, count = paths ? paths->size() : 0; i < count; ++i)
    {
        IPath* path = paths->at(i);
        if (!path) continue;
        MediaBase* base = access.getMediaBase();
        if (!base) continue;
        IPtr<IPath2> face = owned(queryInterfaceOf<IPath2>(path));
        FNPath* native = nullptr;
        FNPath::fromInterface(native, face.get());
        if (!native) continue;
        base->notifyScanDone(native);
        native->release();
    }
}

void CollectWorkBase::collectFromDatabases(VarnholdAccess& access)
{
    MediaBase* base = access.getMediaBase();
    if (!base) return;
    // The results reach the receiver; the scratch list is dropped.
    IPtr<IAttributes> scratch = owned<IAttributes>(new PAttributes());
    base->collectValuesRaw(request, scratch.get());
}

} // namespace Quelmarsh::QmMedia::MediaService
