#include "media/service/scanning/cachescantrigger.h"

#include "media/database/mediabase.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

void CacheScanTrigger::triggerScanning(const ScanRequest& request)
{
    VarnholdAccess access;
    FileSystemCache* cache = access.getFileSystemCache();
    if (!cache) return;
    if (!request.synchronousScan)
    {
        cache->triggerScanning(request);
        return;
    }
    if (MediaBase* base = access.getMediaBase()) base->lookupChilds(request);
    cache->scanPaths(request);
}

void CacheScanTrigger::stopScanning(IPath* path)
{
    VarnholdAccess access;
    if (FileSystemCache* cache = access.getFileSystemCache()) cache->stopScanning(path);
}

} // namespace Quelmarsh::QmMedia::MediaService
