/*
 * Brings the server up and takes it down again. startup makes the buffering log and loads the
 * module; initializeServices asks the module for its interfaces, lends them with the serializers
 * and callbacks to a new backend through backendContext, opens the endpoint and starts the
 * watchers. terminateServices stops the monitor and the peers before it releases the backend, and
 * gives back the module's interfaces before the module. The backend gets plain pointers, so the
 * context's members have to outlive it.
 */
#include "server/app/zentromecontext.h"

#include "base/onetimeprocedure.h"
#include "framework/services/fbufferlogger.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/fmodule.h"
#include "framework/services/logentry.h"
#include "framework/streams/compression/zlibengine.h"
#include "ipc/transport/nanomsgsystem.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/model/io/changeitemlistserializer.h"
#include "media/model/io/filesystemchangeitemlistserializer.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/io/variantlistserializer.h"
#include "media/model/server/irpnfilterstack.h"
#include "media/service/ivarnholdsetup.h"
#include "remote/endpoint.h"
#include "remote/peer/peercontext.h"
#include "server/app/serverwatchers.h"
#include "server/common/logfiles.h"
#include "server/libtovrinresources.h"
#include "server/lurvak/medialibraryinterfaces.h"
#include "server/mediabackend.h"

namespace Quelmarsh::Zentrome
{
namespace
{

// Takes over the reference that queryInterfaceOf returns, without adding a second.
template <class I>
void queryInto(IPtr<I>& member, FUnknown* component)
{
    member = nullptr; // an earlier one goes first
    member = owned(queryInterfaceOf<I>(component));
}

} // namespace

ZentromeContext::ZentromeContext(Placement where)
    : placement(std::move(where)), mediaListSerializer(owned(new MediaIO::MediaListSerializer)),
      variantListSerializer(owned(new MediaIO::VariantListSerializer)),
      pathStateListSerializer(owned(new MediaIO::PathStateListSerializer)),
      changeListSerializer(owned(new MediaIO::ChangeItemListSerializer)),
      fileSystemChangeListSerializer(owned(new MediaIO::FileSystemChangeItemListSerializer))
{
}

// Covers a context destroyed without terminateServices; after that call the backend and resources
// are null and their branches are skipped. The health thread goes first, since its pass uses
// mediaBackend.
ZentromeContext::~ZentromeContext()
{
    health.stop();
    Peer::destroyContext(peer);
    releaseLibraryInterfaces();
    if (mediaBackend)
    {
        publishBackend(nullptr);
        mediaBackend->release();
    }
    if (resources) resources->release();
}

ILogWriter* ZentromeContext::logger() const
{
    return startLogger.get();
}

bool ZentromeContext::startup()
{
    auto buffer = owned(new FStartBufferLogger);
    // Buffering is on before the header is written, so the header is the first text kept for the
    // server log.
    buffer->setBuffering(true);
    startLogger = buffer;
    QmMedia::Logging::writeServerLogHeader(logger());

    ZLib::ZLibEngine::registerEngine();
    QmMedia::registerArchiveFileTypes();

    LibTovrinResources* loaded = placement.executablePath.empty()
                                     ? LibTovrinResources::load(logger())
                                     : LibTovrinResources::load(logger(), placement.executablePath);
    // On a repeated startup the earlier module reference is given back before the pointer is
    // replaced. A failed load leaves null and startup answers false.
    if (resources) resources->release();
    resources = loaded;
    return resources != nullptr;
}

void ZentromeContext::queryLibraryInterfaces()
{
    FUnknown* component = resources ? resources->component() : nullptr;
    queryInto(libraryLogger, component);
    queryInto(libraryA, component);
    queryInto(setupTarget, component);
    queryInto(archiveTarget, component);
    queryInto(libraryD, component);
    queryInto(pathLists, component);
    queryInto(filterStack, component);
    queryInto(librarySetup, component);
}

void ZentromeContext::fillBackendContext()
{
    // Looks the component up at each call instead of keeping it, so it follows resources; the
    // reference of the answer belongs to the caller.
    backendContext.createFilterStack = [this]() -> QmMedia::IRpnFilterStack*
    {
        FUnknown* component = resources ? resources->component() : nullptr;
        return queryInterfaceOf<QmMedia::IRpnFilterStack>(component);
    };
    // Copied by value: a callback changed on the context after this point does not reach the
    // backend.
    backendContext.onLastClientDisconnected = onLastClientDisconnected;
    backendContext.onClientConnected = onClientConnected;
    backendContext.onRunSelfTest = onRunSelfTest;
    backendContext.countRunningHosts = countRunningHosts;
    backendContext.libraryA = libraryA.get();
    backendContext.setupTarget = setupTarget.get();
    backendContext.archiveTarget = archiveTarget.get();
    backendContext.libraryD = libraryD.get();
    backendContext.pathListReader = pathLists.get();
    backendContext.mediaListSerializer = mediaListSerializer.get();
    backendContext.variantListSerializer = variantListSerializer.get();
    backendContext.pathStateListSerializer = pathStateListSerializer.get();
    backendContext.changeListSerializer = changeListSerializer.get();
    backendContext.fileSystemChangeListSerializer = fileSystemChangeListSerializer.get();
    backendContext.librarySetup = librarySetup.get();
    backendContext.logger = logger();
}

void ZentromeContext::initializeServices()
{
    // First, because fillBackendContext copies the plain pointers these members hold at that
    // moment.
    queryLibraryInterfaces();
    // The module's lines enter the server's log.
    if (libraryLogger && logger()) libraryLogger->setNextLogger(logger(), false, true);
    fillBackendContext();

    mediaBackend = new MediaBackend;
    mediaBackend->initializeBackend(backendContext);
    // Published before the endpoint opens, so the first peer request finds a backend.
    publishBackend(mediaBackend);

    NanoMsg::messageSystem();
    DTOIPC::ConnectionConfig config = makeServerEndpointConfig(0);
    if (!placement.endpointAddress.empty()) config.address = placement.endpointAddress;
    if (Peer::createContext(peer, config) != DTOIPC::Result::kHandled)
        logPrintf(logger(), "ZentromeContext.initializeServices - the endpoint %s cannot be opened\n",
                  config.address.c_str());

    mediaBackend->initialize();
    shutdownRequestWatcher();
    startHealthMonitoring();
}

void ZentromeContext::startHealthMonitoring()
{
    health.start([this] { performMonitoringPass(); });
}

void ZentromeContext::performMonitoringPass()
{
    // The backend outlives the thread: it goes only once the thread has been joined.
    if (mediaBackend) mediaBackend->performMonitoringTasks();
}

void ZentromeContext::terminateServices()
{
    Model::Job completion;
    // Called while the monitor, the peers and the backend are still up; the job it answers is kept
    // for the very end.
    if (onEnterShutDown) completion = onEnterShutDown();

    // Ends the passes, which read mediaBackend without a lock; the peers, the other users of the
    // backend, go next.
    health.stop();
    Peer::Context::waitUntilIdle(peer);
    Peer::destroyContext(peer);

    if (mediaBackend)
    {
        mediaBackend->terminateBackend();
        // No peer is left to read the published backend; it goes before the object.
        publishBackend(nullptr);
        mediaBackend->release();
        mediaBackend = nullptr;
    }

    // The interface pointers lead into the module's code, so they are given back before the
    // module's own reference.
    releaseLibraryInterfaces();
    if (resources) resources->release();
    resources = nullptr;

    if (completion) completion();
}

void ZentromeContext::releaseLibraryInterfaces()
{
    librarySetup = nullptr;
    libraryA = nullptr;
    setupTarget = nullptr;
    archiveTarget = nullptr;
    libraryD = nullptr;
    pathLists = nullptr;
    filterStack = nullptr;
    libraryLogger = nullptr;
}

bool ZentromeContext::shutdown()
{
    // Termination procedures run while the component registry is still filled; clearing it and
    // resetting the procedures come after.
    OneTimeProcedure::runTerm();
    keepExecutablesLoaded();
    if (FComponentRegistry* registry = FComponentRegistry::instance()) registry->clear();
    OneTimeProcedure::reset();
    return true;
}

} // namespace Quelmarsh::Zentrome
