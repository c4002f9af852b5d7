#include "server/app/appmain.h"

#include "core/model/icommandline.h"
#include "core/locator.h"
#include "core/locatorbindings.h"
#include "framework/services/fconsolelogger.h"
#include "framework/services/logentry.h"
#include "registry/application/serviceapplication.h"
#include "registry/context/commonappcontext.h"
#include "registry/procedures/procedures.h"
#include "server/app/contextcallbacks.h"
#include "server/libtovrinresources.h"
#include "server/app/markerfiles.h"
#include "server/app/serveroptions.h"
#include "server/app/zentromecontext.h"
#include "system/threading/thread.h"

namespace Quelmarsh::Zentrome
{
namespace
{

constexpr int32 kStopMarkerPoll = 100; // ms

// Installs the registry context for the program's run and takes it out on every way out.
class InstalledRegistryContext
{
public:
    InstalledRegistryContext() { ServiceRegistry::appContext = &context; }
    ~InstalledRegistryContext() { ServiceRegistry::appContext = nullptr; }
    InstalledRegistryContext(const InstalledRegistryContext&) = delete;
    InstalledRegistryContext& operator=(const InstalledRegistryContext&) = delete;

private:
    ServiceRegistry::CommonAppContext context;
};

void registerServer(const ServerOptions& options, ILogWriter* console)
{
    // The registry launches and matches only absolute paths: the real executable is
    // recorded, not the path the program was started by.
    const std::string path = registrationPath(LibTovrinResources::ownExecutablePath());
    logPrintf(console, "Registering Service [%s] with path: %s\n", options.userMode ? "user" : "system",
              path.c_str());
    ServiceRegistry::ServiceRecord record;
    record.name = "zentrome";
    record.version = "1_0_0";
    record.url = "ipc:///tmp/varn_server";
    record.maxClients = 999;
    record.path = Core::Path(path);
    ServiceRegistry::AccessContext access;
    access.scope = options.userMode ? ServiceRegistry::kUserScope : ServiceRegistry::kMachineScope;
    access.logWriter = console;
    ServiceRegistry::Util::registerService(record, access);
}

void createStandaloneRecord(ILogWriter* console)
{
    logPrintf(console, "CreateProcessInfoStandalone\n");
    ServiceRegistry::ServiceQuery query;
    query.name = "zentrome";
    query.version = "1_0_0";
    ServiceRegistry::Util::createProcessInfo(query, console);
}

// Runs the server context to its end; true when it started.
bool runServer(const ServerOptions& options)
{
    ServerSwitches switches;
    switches.keepRunning = options.keepRunning;
    switches.testPerformance = options.testPerformance;

    auto* context = new ZentromeContext;
    setContextCallbacks(*context, switches);
    MediaRemote::ServiceApplication& application = MediaRemote::ServiceApplication::instance();
    context->addRef(); // the application's own
    application.setContext(context);
    const bool started = application.run() == 1;
    application.setContext(nullptr);
    context->release();
    return started;
}

} // namespace

int AppMain()
{
    while (markerFileExists(kStopMarker))
        Threading::sleep(kStopMarkerPoll);

    const IPtr<ILogWriter> console = owned<ILogWriter>(new FConsoleLogger);
    ServerOptions options;
    const Model::ICommandLine& arguments = Core::getComponent<Model::ICommandLine>();
    for (const Core::String* argument = arguments.begin(); argument != arguments.end(); ++argument)
    {
        logPrintf(console.get(), "App Param: %s\n", argument->c_str());
        if (argument != arguments.begin()) matchServerOption(options, *argument);
    }

    InstalledRegistryContext registry;
    if (options.registerService) registerServer(options, console.get());
    if (options.standalone)
    {
        if (!options.userMode) return 0;
        createStandaloneRecord(console.get());
    }
    else if (options.registerService)
    {
        return 0;
    }

    logPrintf(console.get(), "Starting Server\n");
    const bool started = runServer(options);
    logPrintf(console.get(), "Server stopped\n");
    return started ? 0 : 1;
}

} // namespace Quelmarsh::Zentrome
