// The file-system cache's folder checksums, path filters and delayed rescans.
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FReadGuard;

namespace
{

IMediumFactory* mediaRegistry()
{
    VarnholdAccess access;
    return access.getMediaRegistry();
}

} // namespace

bool FileSystemCache::globCheckSumHasChanged(IPath* folder, const std::string& expression)
{
    return checksums.hasChanged(pathTextUtf8(folder), expression, logWriter.get());
}

void FileSystemCache::loadChecksums()
{
    checksums.load();
}

bool FileSystemCache::saveChecksums()
{
    return checksums.save();
}

void FileSystemCache::buildPathFilterFromFileTypes(ScanRequest& request, ExtensionTypeMap& types)
{
    // The MediaService:: qualifier picks the free function; the bare name would find this member,
    // which hides it and takes only two arguments.
    MediaService::buildPathFilterFromFileTypes(request, types, mediaRegistry(), logWriter.get());
}

void FileSystemCache::buildRegistryPathFilter(PathFilter& filter)
{
    MediaService::buildRegistryPathFilter(filter, mediaRegistry(), logWriter.get());
}

void FileSystemCache::triggerRescan(IPath* path, const ScanRequest& request)
{
    // Held from the check to the add, so a writer of terminateLock cannot come in between; readers
    // may still overlap.
    FReadGuard guard(terminateLock);
    if (terminating) return;
    rescanTriggers.add(path, request, logWriter.get());
}

// Takes at most one trigger per call, and a null result means that nothing is due. The lock stays
// held through triggerScanning, which does not look at terminating itself.
void FileSystemCache::processRescanTriggers()
{
    FReadGuard guard(terminateLock);
    if (terminating) return;
    if (IPtr<RescanTrigger> due = rescanTriggers.takeDue()) triggerScanning(due->getRequest());
}

} // namespace Quelmarsh::QmMedia::MediaService
