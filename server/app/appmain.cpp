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
#include "server/app/platform/addresslock.h"
#include "server/app/serveroptions.h"
#include "server/app/zentromecontext.h"
#include "server/common/logfiles.h"
#include "server/common/markerfiles.h"
#include "server/common/platform/addressfiles.h"
#include "remote/endpoint.h"
#include "system/threading/thread.h"

#include <cstdio>
#include <string>

namespace Quelmarsh::Zentrome
{
namespace
{

constexpr int32 kStopMarkerPoll = 100; // ms
// How long a server waits for another one on its address to end, and how often it looks.
constexpr int32 kAddressWait = 5000;     // ms
constexpr int32 kAddressPoll = 100;      // ms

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

// Says why this server cannot serve, on standard error, on the console and in a server
// log of its own (when logging is on): it ends before the log of a serving server opens.
void reportNoService(ILogWriter* console, const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    logPrintf(console, "%s", line.c_str());
    const IPtr<ILogWriter> log = owned(QmMedia::Logging::openServerLog());
    logPrintf(log.get(), "%s", line.c_str());
}

// Takes the user's media-service address for this process, waiting a while for a server
// that holds it and may be ending. The lock is kept until the process ends, after the
// last socket on the address has closed. False, after telling why, when another server
// keeps it or a file of another kind or user stands on the lock file or the socket file
// (no other user may pose as the server, and a link's target is never touched).
bool claimServiceAddress(ILogWriter* console)
{
    const std::string socketFile = std::string(makeServiceEndpointUrl()).substr(sizeof("ipc://") - 1);
    static Platform::AddressLock* const lock = new Platform::AddressLock(socketFile);
    for (int32 waited = 0; !lock->tryTake(); waited += kAddressPoll)
    {
        if (!lock->failure().empty())
        {
            reportNoService(console, "zentrome: the media-service address cannot be used: " + lock->failure() + "\n");
            return false;
        }
        if (waited >= kAddressWait)
        {
            reportNoService(console, "zentrome: the media-service address " + socketFile + " is served by process " +
                                         std::to_string(lock->holder()) + "; this server ends\n");
            return false;
        }
        Threading::sleep(kAddressPoll);
    }
    const std::string blocking = QmMedia::AddressFiles::blockingFile(socketFile);
    if (blocking.empty()) return true;
    reportNoService(console, "zentrome: the media-service address cannot be used: " + blocking + "\n");
    return false;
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

    ServerOptions options;
    const Model::ICommandLine& arguments = Core::getComponent<Model::ICommandLine>();
    for (const Core::String* argument = arguments.begin(); argument != arguments.end(); ++argument)
        if (argument != arguments.begin()) matchServerOption(options, *argument);
    const bool endsEarly = options.standalone ? !options.userMode : options.registerService;
    // A registration that succeeds prints nothing: its lines, the registry document
    // among them, go to the server log (when logging is on) instead of the console.
    const IPtr<ILogWriter> console = options.registerService && endsEarly
                                         ? owned(QmMedia::Logging::openServerLog())
                                         : owned<ILogWriter>(new FConsoleLogger);
    for (const Core::String* argument = arguments.begin(); argument != arguments.end(); ++argument)
        logPrintf(console.get(), "App Param: %s\n", argument->c_str());

    InstalledRegistryContext registry;
    if (options.registerService) registerServer(options, console.get());
    if (endsEarly) return 0;
    // Before the process record: a server that cannot serve leaves the serving one's alone.
    if (!claimServiceAddress(console.get())) return 1;
    if (options.standalone) createStandaloneRecord(console.get());

    logPrintf(console.get(), "Starting Server\n");
    const bool started = runServer(options);
    logPrintf(console.get(), "Server stopped\n");
    return started ? 0 : 1;
}

} // namespace Quelmarsh::Zentrome
