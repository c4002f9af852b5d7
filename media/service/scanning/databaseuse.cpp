// The file-system cache's and the scan items' use of the set of databases and the scan
// states.
#include "media/service/scanning/collectworkbase.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanworks.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

void FileSystemCache::initializeVolumeScanStates(VarnholdAccess&) {}

void FileSystemCache::lookupInDatabases(VarnholdAccess&, const ScanRequest&) {}

bool FileSystemCache::isExcludedFolder(VarnholdAccess&, IPath*)
{
    return true;
}

void ScanWorkBase::queueFactoryScanDone() {}

void CollectWorkBase::collectFromDatabases(VarnholdAccess&) {}

} // namespace Quelmarsh::QmMedia::MediaService
