#include "media/service/scanning/cachescantrigger.h"

#include "base/fthread.h"
#include "media/database/mediabase.h"
#include "media/service/scanning/dummyreceiver.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanhelpers.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

CacheScanTrigger::CacheScanTrigger(std::function<void()> pause)
    : pauseWhileWriting(pause ? std::move(pause) : [] { Base::Thread::sleepMs(kWriterPollMs); })
{
}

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
    // As a queued file-system scan: its own paths report their states, and without a
    // receiver of its own a dummy one takes part.
    RequestCopy copy(request);
    ScanRequest& work = copy.request;
    setNotifyScanState(work, true);
    if (!work.receiver) work.receiver = new DummyReceiver;
    MediaBase* base = access.getMediaBase();
    if (base) base->lookupChilds(work);
    cache->scanPaths(work);
    // The writers count an item they took until its batch is committed.
    while (base && base->writerQueueCount() > 0 && access.isActive())
        pauseWhileWriting();
}

void CacheScanTrigger::stopScanning(IPath* path)
{
    VarnholdAccess access;
    if (FileSystemCache* cache = access.getFileSystemCache()) cache->stopScanning(path);
}

void CacheScanTrigger::writeScanStates(IPath* folder)
{
    VarnholdAccess access;
    FileSystemCache* cache = access.getFileSystemCache();
    IPtr<FNPath> native = nativeCopyOf(folder);
    if (cache && native) cache->writeScanStateAttribute(native.get(), true);
}

} // namespace Quelmarsh::QmMedia::MediaService
