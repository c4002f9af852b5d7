#include "media/service/scanning/collectworkbase.h"

#include "framework/services/logentry.h"
#include "media/service/scanning/ijobsync.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia::MediaService
{

CollectWorkBase::CollectWorkBase(const CollectRequest& source)
{
    CollectRequest::copy(request, source);
    attachReceiver(request.receiver);
    // Taken as the request comes (kept when the server took it at the client's first ask).
    request.setUpTurn.take(VarnholdState::instance().setUpProgress());
}

CollectWorkBase::~CollectWorkBase()
{
    request.release();
}

void CollectWorkBase::performThreadWork(void*)
{
    // The request carries the turn on to the databases' own wait, which then lets it by.
    if (!beginRun(Readiness{}, request.setUpTurn)) return;
    try
    {
        collect();
    }
    catch (...)
    {
        // A failed collection leaves the receiver with what it got; nothing to tell.
    }
    endRun();
}

void CollectWorkBase::collect()
{
    logPrintf(logWriter, "ScanWork[0x%llx]::doPerformThreadWork ()\n", logAddress(this));
    if (request.isSyncMarker())
    {
        IPtr<IJobSync> sync = owned(queryInterfaceOf<IJobSync>(request.receiver));
        if (sync && VarnholdAccess().isActive())
        {
            // Waited outside any access scope: termination must not wait for the signal.
            logPrintf(logWriter, "ScanWork[0x%llx] SYNC_WAIT\n", logAddress(this));
            sync->wait();
            return;
        }
    }
    VarnholdAccess access;
    if (!access.isActive() || !receiver || receiver->isCanceled()) return;
    collectFromDatabases(access);
}

} // namespace Quelmarsh::QmMedia::MediaService
