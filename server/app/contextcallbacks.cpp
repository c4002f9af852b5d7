/*
 * Connects the server context's events to the registry and to the shutdown count-down. Each
 * callback is a lambda stored in the context that captures the context and, where needed, the
 * switches by reference, so neither may go away while a callback can still run. The last
 * disconnect and a new connection work against each other through cancelShutdown, while the
 * callbacks that touch registry records share one service query.
 */
#include "server/app/contextcallbacks.h"

#include "framework/services/logentry.h"
#include "registry/procedures/procedures.h"
#include "server/app/serverwatchers.h"
#include "server/app/zentromecontext.h"

#include <memory>

namespace Quelmarsh::Zentrome
{
namespace
{

const char8* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Name and version match those that registerServer records in appmain.cpp; changing them in one
// place alone would leave these calls looking for another service.
ServiceRegistry::ServiceQuery serverQuery()
{
    ServiceRegistry::ServiceQuery query;
    query.name = "zentrome";
    query.version = "1_0_0";
    return query;
}

// The user's registry, keeping the running document once loaded.
std::unique_ptr<ServiceRegistry::AccessContext> heldUserAccess(ILogWriter* log)
{
    auto access = std::make_unique<ServiceRegistry::AccessContext>();
    access->scope = ServiceRegistry::kUserScope;
    access->logWriter = log;
    access->readOnly = false;
    access->holdStream = true;
    return access;
}

} // namespace

void setContextCallbacks(ZentromeContext& context, ServerSwitches& switches)
{
    context.onLastClientDisconnected = [&context, &switches](bool askOnly)
    {
        logPrintf(context.logger(),
                  "ZentromeContext.onLastClientDisconnected [keepRunning = %s] [askOnly = %s] \n",
                  yesNo(switches.keepRunning), yesNo(askOnly));
        if (!askOnly && !switches.keepRunning)
        {
            // A client that connected earlier left the flag true; without this reset the new
            // count-down would find itself cancelled from the start.
            switches.cancelShutdown.store(false);
            countDownStop(kCountDownSteps, switches.cancelShutdown, context);
        }
        // With askOnly true and keepRunning false this answers true although no count-down was
        // started.
        return !switches.keepRunning;
    };

    context.onTerminationAnnouncement = [&context]
    {
        logPrintf(context.logger(), "ZentromeContext.onTerminationAnnouncement\n");
        const auto access = heldUserAccess(context.logger());
        const bool announced = ServiceRegistry::Util::anncounceServiceShutdown(serverQuery(), *access);
        logPrintf(context.logger(),
                  "ZentromeContext.onTerminationAnnouncement ... "
                  "ServiceRegistry::Util::anncounceServiceShutdown = %s\n",
                  yesNo(announced));
        access->releaseHeld();
        return announced;
    };

    context.onClientConnected = [&context, &switches]
    {
        logPrintf(context.logger(), "ZentromeContext.onClientConnected\n");
        switches.cancelShutdown.store(true);
        return true;
    };

    context.onEnterShutDown = [&context]() -> Model::Job
    {
        logPrintf(context.logger(), "ZentromeContext.onEnterShutDown\n");
        // The access moves into the returned job, which makes that lambda move-only: Model::Job
        // has to accept callables that cannot be copied.
        auto access = heldUserAccess(context.logger());
        ServiceRegistry::Util::unregisterProcess(serverQuery(), *access);
        // Discarding the job frees the access, and with it what it still holds.
        return [access = std::move(access)] { access->releaseHeld(); };
    };

    context.countRunningHosts = [&context]
    {
        const ServiceRegistry::Util::EndedClients hosts =
            ServiceRegistry::Util::dropEndedClients(serverQuery(), context.logger());
        return HostCount{hosts.dropped, hosts.left};
    };

    context.onRunSelfTest = [&context, &switches]
    {
        logPrintf(context.logger(), "ZentromeContext.onRunSelfTest\n");
        return switches.testPerformance;
    };
}

} // namespace Quelmarsh::Zentrome
