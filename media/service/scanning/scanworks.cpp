/*
 * Turns scan requests into queue items that drive the file-system cache. An item copies its
 * request when made and releases the copy when destroyed; in between, performThreadWork waits in
 * beginRun, runs the class's own body and closes with endRun, after which another thread may
 * delete the item. The bodies reach the cache inside a VarnholdAccess scope and do nothing when
 * the service is inactive.
 */
#include "media/service/scanning/scanworks.h"

#include "base/fstring.h"
#include "framework/services/logentry.h"
#include "media/model/variantvalues.h"
#include "media/service/scanning/dummyreceiver.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/ijobsync.h"
#include "media/service/scanning/pathoverlap.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The scan bodies of ScanWork and FileSysScanWork.
void scanWhileReceiverWaits(const ScanRequest& request, IMediaReceiver* receiver)
{
    VarnholdAccess access;
    // The receiver is checked again because it may have been canceled since beginRun last looked.
    // Without a receiver there is no scan, which is why FileSysScanWork makes one.
    if (!access.isActive() || !receiver || receiver->isCanceled()) return;
    if (FileSystemCache* cache = access.getFileSystemCache()) cache->scanPaths(request);
}

} // namespace

ScanWorkBase::ScanWorkBase(const ScanRequest& source)
{
    ScanRequest::copy(request, source);
    attachReceiver(request.receiver);
    // Taken as the request comes, so that its time in the queue does not put it behind
    // set-up work begun meanwhile.
    setUpTurn.take(VarnholdState::instance().setUpProgress());
}

ScanWorkBase::~ScanWorkBase()
{
    // The base class destructor runs after this and still needs the receiver to take back the
    // pending work; it uses its own reference, not the one released here.
    request.release();
}

bool ScanWorkBase::coversPath(IPath* path) const
{
    IPtr<ITList<IPath>> paths = pathListOf(request.pathList);
    if (!paths) return false;
    for (int32 i = 0; i < paths->size(); ++i)
        if (IPath* own = paths->at(i); own && pathsOverlap(own, path)) return true;
    return false;
}

void ScanWorkBase::performThreadWork(void* data)
{
    Readiness readiness;
    // A non-interruptible factory scan that is queued as a factory scan gets false here, so it
    // waits for the user content's turn unless it is also temporary.
    readiness.factoryScan = !request.isQueuedAsFactoryScan() && request.nonInterruptibleFactoryScan;
    readiness.temporaryScan = request.temporaryScan;
    // On false, running is already clear or was never set, so endRun is not called and the item is
    // left alone.
    if (!beginRun(readiness, setUpTurn)) return;

    if (request.isSyncMarker())
    {
        // A marker whose receiver offers no job sync falls through and runs as an ordinary scan.
        if (IPtr<IJobSync> sync = owned(queryInterfaceOf<IJobSync>(request.receiver)))
        {
            logPrintf(logWriter, "ScanWork[0x%llx] SYNC_START\n", logAddress(this));
            sync->signal();
            endRun();
            return;
        }
    }

    // An exception that escaped would skip endRun, leaving running set and finished waiting for
    // ever.
    try
    {
        doPerformThreadWork(data);
    }
    catch (...)
    {
        const String text = exceptionText(std::current_exception());
        logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ... Exception: %s\n", getName(),
                  logAddress(this), String(text).text8());
    }
    // Reached after a failed body too. It has to precede endRun, since the item may be deleted
    // once running is clear.
    queueFactoryScanDone();
    endRun();
}

void ScanWork::doPerformThreadWork(void*)
{
    logPrintf(logWriter, "ScanWork[0x%llx]::doPerformThreadWork ()\n", logAddress(this));
    scanWhileReceiverWaits(request, receiver);
}

void FileSysScanWork::doPerformThreadWork(void*)
{
    logPrintf(logWriter, "FileSysScanWork [0x%llx]::doPerformThreadWork ()\n", logAddress(this));
    scanWhileReceiverWaits(request, receiver);
}

FileSysScanWork::FileSysScanWork(const ScanRequest& source) : ScanWorkBase(source)
{
    setNotifyScanState(request, true);
    if (receiver) return;
    // The copy owns the new receiver's only reference; no pending work is told to it.
    auto* own = new DummyReceiver();
    // The request may have brought an object that is no IMediaReceiver; the copy's reference to it
    // is given back before the pointer is overwritten.
    if (request.receiver) request.receiver->release();
    request.receiver = own;
    adoptReceiver(own);
}

void LookupAndScanWork::doPerformThreadWork(void*)
{
    logPrintf(logWriter, "LookupAndScanWork[0x%llx]::doPerformThreadWork ()\n", logAddress(this));
    VarnholdAccess access;
    if (!access.isActive() || !receiver) return;
    if (FileSystemCache* cache = access.getFileSystemCache()) cache->lookupAndScan(request);
    // Told only after lookupAndScan has returned; an exception from it skips this step.
    if (request.temporaryScan) receiver->setDone();
}

} // namespace Quelmarsh::QmMedia::MediaService
