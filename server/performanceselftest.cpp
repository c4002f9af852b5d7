#include "server/performanceselftest.h"

#include "base/iptr.h"
#include "base/stringobject.h"
#include "framework/services/logentry.h"
#include "media/model/scanrequest.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdserverbackend.h"
#include "remote/flags.h"
#include "server/scanrequestswitches.h"
#include "server/selftestarchives.h"
#include "server/selftestreceiver.h"
#include "server/syncobject.h"

namespace Quelmarsh::Zentrome
{
namespace
{

// Each series: ten requests with one filter strategy, in this order.
constexpr int32 kStrategies[] = {QmMedia::kUrls, QmMedia::kUrlsGlob, QmMedia::kMediaId, QmMedia::kVolumeId};
constexpr int kRequestsPerSeries = 10;

FUnknown* newArchivePathList()
{
    return static_cast<QmMedia::ITList<IPath>*>(newSelfTestArchivePaths());
}

// A new text object with the attribute name; the request's member takes its reference.
IString* attributeText(const char8* name)
{
    auto* text = new StringObject;
    text->setText8(name);
    return text;
}

void queueLookup(QmMedia::IVarnhold& service, int32 strategy)
{
    // As a client's root-search deep lookup arrives at the service.
    QmMedia::ScanRequest request;
    setScanSwitches(request, ScanArgsFlags::kRootSearch | ScanArgsFlags::kDeep);
    request.setClientRequest(true);
    request.receiver = static_cast<QmMedia::IMediaReceiver*>(new SelfTestReceiver);
    request.pathList = newArchivePathList();
    request.setFilterStrategy(strategy);
    service.triggerLookupAndScan(request, 0, 0);
    request.release();
}

void queueCollect(QmMedia::IVarnholdServerBackend& server, int32 strategy)
{
    // As a client's collect of its own content, deep, arrives at the service.
    QmMedia::CollectRequest request;
    request.setRaw(true);
    request.rootSearch = 1;
    request.setDeep(true);
    request.receiver = static_cast<QmMedia::IMediaReceiver*>(new SelfTestReceiver);
    request.attribute = attributeText("MusicalProperties");
    request.pathList = newArchivePathList();
    request.setFilterStrategy(strategy);
    server.triggerCollectValues(request);
    request.release();
}

// The collect marker waits on the object until the lookup marker, queued behind every
// lookup, signals it; the collects queued afterwards wait behind the marker.
void queueMarkers(QmMedia::IVarnhold& service, QmMedia::IVarnholdServerBackend& server)
{
    const IPtr<SyncObject> sync = owned(new SyncObject);
    FUnknown* receiver = static_cast<QmMedia::IMediaReceiver*>(sync.get());

    QmMedia::CollectRequest collect;
    receiver->addRef();
    collect.receiver = receiver;
    collect.attribute = attributeText("DummyAttr waitForLookupsDone");
    collect.setSyncMarker(true);
    server.triggerCollectValues(collect);
    collect.release();

    QmMedia::ScanRequest lookup;
    // A marker, not a search: without paths and without root search.
    lookup.rootSearch = 0;
    receiver->addRef();
    lookup.receiver = receiver;
    lookup.setSyncMarker(true);
    service.triggerLookupAndScan(lookup, 0, 0);
    lookup.release();
}

} // namespace

void finishContentStartup(QmMedia::IVarnhold* service, QmMedia::IVarnholdServerBackend* server, bool selfTest,
                          ILogWriter* log)
{
    if (selfTest && server)
    {
        const IPtr<QmMedia::ListAdapter<IPath>> archives = owned(newSelfTestArchivePaths());
        server->scheduleClientContentTagging(nullptr, archives.get());
    }
    if (service) service->onContentInitEnd();
    logPrintf(log, "MediaBackend::initialize: done.\n");
    if (selfTest && service && server) runPerformanceSelfTest(*service, *server);
}

void runPerformanceSelfTest(QmMedia::IVarnhold& service, QmMedia::IVarnholdServerBackend& server)
{
    for (int32 strategy : kStrategies)
        for (int i = 0; i < kRequestsPerSeries; ++i)
            queueLookup(service, strategy);
    queueMarkers(service, server);
    for (int32 strategy : kStrategies)
        for (int i = 0; i < kRequestsPerSeries; ++i)
            queueCollect(server, strategy);
}

} // namespace Quelmarsh::Zentrome
