// The folder checksum and the delayed rescans as the folder scan sees them, until
// checksums are kept and rescans queued: every folder counts as changed, and the paths
// to rescan are logged and recorded.
#include "base/flock.h"
#include "framework/services/logentry.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanrequestparts.h"

namespace Quelmarsh::QmMedia::MediaService
{

bool FileSystemCache::globCheckSumHasChanged(FPath*, const ScanRequest&)
{
    return true;
}

void FileSystemCache::triggerRescan(IPath* path, const ScanRequest&)
{
    const std::string text = pathTextUtf8(path);
    logPrintf(logWriter, "FileSystemCache::triggerRescan for: %s\n", text.c_str());
    Base::Thread::FGuard guard(rescanLock);
    rescans.push_back(text);
}

std::vector<std::string> FileSystemCache::recordedRescans()
{
    Base::Thread::FGuard guard(rescanLock);
    return rescans;
}

} // namespace Quelmarsh::QmMedia::MediaService
