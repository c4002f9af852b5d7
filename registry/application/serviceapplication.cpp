#include "registry/application/serviceapplication.h"

#include "base/fthread.h"
#include "base/onetimeprocedure.h"
#include "base/platform/runloop.h"
#include "framework/services/eventqueueworker.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/standardplugincontext.h"
#include "framework/services/updatetimer.h"
#include "registry/application/applicationbundle.h"
#include "registry/application/defaultmainthreaddetector.h"
#include "registry/application/hostservicecontext.h"
#include "registry/mainthreadqueueworker.h"

namespace Quelmarsh::MediaRemote
{
namespace
{

// Start-up procedures up to this priority run before anything else of the run.
constexpr uint32 kFrameworkStartupPriority = 100;

std::atomic<IHostClasses*> keptHostClasses{nullptr};

} // namespace

ServiceApplication& ServiceApplication::instance()
{
    static ServiceApplication application;
    return application;
}

ServiceApplication::ServiceApplication()
{
    // Made first, the job queue goes last at exit: the teardown still reaches it.
    getGlobalJobQueue();
}

ServiceApplication::~ServiceApplication()
{
    terminate();
    updateTimer.reset();
    if (queueWorker && getGlobalJobQueue().worker() == queueWorker.get())
        getGlobalJobQueue().setWorker(nullptr);
    if (ServiceContext* held = context.exchange(nullptr)) held->release();
}

void ServiceApplication::setContext(ServiceContext* newContext)
{
    if (ServiceContext* previous = context.exchange(newContext)) previous->release();
}

IHostClasses* ServiceApplication::hostClasses()
{
    return keptHostClasses.load();
}

int32 ServiceApplication::run()
{
    if (!OneTimeProcedure::runInit(kFrameworkStartupPriority)) return 0;
    setTaskForegroundPolicy();
    recordMainThread();
    const int32 result = runServices();
    if (started) tearDown();
    return result;
}

int32 ServiceApplication::runServices()
{
    ServiceContext* service = context.load();
    if (!service || started) return 0;
    setUpHostContext();
    if (!OneTimeProcedure::runInit(0)) return 0;

    updateTimer.reset(); // a timer left from before goes first
    updateTimer = std::make_unique<UpdateTimer>();
    // The new worker is installed before the old one goes.
    std::unique_ptr<MainThreadQueueWorker> previousWorker = std::move(queueWorker);
    queueWorker = std::make_unique<MainThreadQueueWorker>();
    installEventQueueWorker(queueWorker.get());
    previousWorker.reset();

    if (!service->startup()) return 0;
    service->servicesStarting();
    started = true;
    service->initializeServices();

    runMainRunLoop();

    service->runLoopEnded();
    service->terminateServices();
    return service->shutdown() ? 1 : 0;
}

void ServiceApplication::setUpHostContext()
{
    locateApplicationBundle(HostServiceContext::instance());
    // The container's host interfaces live as long as the program: no reference is kept.
    IHostClasses* classes =
        queryInterfaceOf<IHostClasses>(&StandardPluginContext::InterfaceContainer::instance());
    if (classes) classes->release();
    keptHostClasses.store(classes);
}

void ServiceApplication::runMainRunLoop()
{
    running.store(true);
    Platform::RunLoop::main().run();
    // A stop that came before the loop began returns it at once, with the flag set again.
    running.store(false);
}

void ServiceApplication::stop()
{
    // The loop keeps a stop that comes before it runs for its next run.
    Platform::RunLoop::main().stop();
    running.store(false);
}

void ServiceApplication::terminate()
{
    if (started) tearDown();
}

void ServiceApplication::tearDown()
{
    updateTimer.reset();
    OneTimeProcedure::runTerm();
    if (FComponentRegistry* registry = FComponentRegistry::instance()) registry->clear();
    OneTimeProcedure::reset();
    started = false;
}

} // namespace Quelmarsh::MediaRemote
