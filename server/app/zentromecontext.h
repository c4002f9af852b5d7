#pragma once

#include "base/iptr.h"
#include "core/model/ijobqueue.h"
#include "registry/application/servicecontext.h"
#include "server/app/healthmonitor.h"
#include "server/backendcontext.h"

#include <functional>
#include <memory>
#include <string>

namespace Quelmarsh
{
class FStartBufferLogger;
class LibTovrinResources;
} // namespace Quelmarsh

namespace Quelmarsh::Zentrome
{

class MediaBackend;
namespace Peer
{
class Context;
}

// The server's service context. The service application calls startup (log, module),
// initializeServices (backend, endpoint, watchers), runs the main loop, then
// terminateServices and shutdown. The six callbacks are filled by the program before
// the run; each may stay empty.
//
// Threads: everything but the callbacks runs on the main thread. onLastClientDisconnected
// and onClientConnected are called from the threads that serve clients and from the
// health monitor.
class ZentromeContext final : public MediaRemote::ServiceContext
{
public:
    // Where the context looks for its module and which address it serves. Empty: the
    // program's own executable and the user's media-service address.
    struct Placement
    {
        std::string executablePath;
        std::string endpointAddress;
    };

    explicit ZentromeContext(Placement placement = {});

    bool startup() override;
    bool shutdown() override;
    void initializeServices() override;
    void terminateServices() override;
    void startHealthMonitoring();

    // Null before startup; lines written before the server log opens are kept and
    // replayed into it.
    ILogWriter* logger() const;
    // Null outside initializeServices … terminateServices.
    MediaBackend* backend() const { return mediaBackend; }
    const HealthMonitor& healthMonitor() const { return health; }

    std::function<bool(bool askOnly)> onLastClientDisconnected;
    std::function<bool()> onTerminationAnnouncement;
    std::function<bool()> onClientConnected;
    // Answers the job that ends the shutdown; terminateServices runs it last.
    std::function<Model::Job()> onEnterShutDown;
    std::function<bool()> onRunSelfTest;
    // Drops the registry's records of ended hosts; how many ended and how many run.
    std::function<HostCount()> countRunningHosts;

private:
    ~ZentromeContext() override;

    void queryLibraryInterfaces();
    void fillBackendContext();
    void releaseLibraryInterfaces();
    // The health monitor's pass.
    void performMonitoringPass();

    Placement placement;
    MediaBackend* mediaBackend = nullptr; // one reference while set
    BackendContext backendContext;
    IPtr<FStartBufferLogger> startLogger;
    LibTovrinResources* resources = nullptr; // one reference while set

    // The media-library component's interfaces, each null when it does not offer it.
    IPtr<ILogWriter> libraryLogger;
    IPtr<MediaLibrary::IMediaLibraryA> libraryA;
    IPtr<MediaLibrary::IMediaLibrarySetupTarget> setupTarget;
    IPtr<MediaLibrary::IMediaLibraryArchiveTarget> archiveTarget;
    IPtr<MediaLibrary::IMediaLibraryD> libraryD;
    IPtr<MediaLibrary::IMediaLibraryPathLists> pathLists;
    IPtr<QmMedia::IRpnFilterStack> filterStack;
    IPtr<QmMedia::IVarnholdSetup> librarySetup;

    IPtr<MediaIO::IMediaListSerializer> mediaListSerializer;
    IPtr<MediaIO::IVariantListSerializer> variantListSerializer;
    IPtr<MediaIO::IPathStateListSerializer> pathStateListSerializer;
    IPtr<MediaIO::IChangeItemListSerializer> changeListSerializer;
    IPtr<MediaIO::IFileSystemChangeItemListSerializer> fileSystemChangeListSerializer;

    HealthMonitor health;
    std::unique_ptr<Peer::Context> peer;
};

} // namespace Quelmarsh::Zentrome
