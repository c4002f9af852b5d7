/*
 * Sets up and takes down what a process needs for registry calls: dispatcher, endpoint, client
 * context and receive loop. Construction does not report failure by throwing for a missing
 * endpoint or a std::exception from the client context; it stops early and leaves the client null.
 */
#include "client/rpc/clientenvironment.h"

#include "client/dispatch/globaldispatcher.h"
#include "ipc/transport/nanomsgsystem.h"

namespace Quelmarsh::ServiceRegistry
{

ClientEnvironment::ClientEnvironment(const IAppContext& context)
{
    if (!context.hasMainQueue())
    {
        Dispatcher::createDispatcher("test", 1, 0, true);
        ownsDispatcher = true;
    }

    IPC::EndpointConfig config;
    config.address = context.commandEndpoint();
    config.secondaryAddress = context.responseEndpoint();
    config.type = context.endpointType();
    group = std::make_unique<IPC::MessageEndpointGroup>(NanoMsg::messageSystem());
    IPC::IMessageEndpoint* endpoint = group->addEndpoint(config);
    if (!endpoint) return;

    try
    {
        client = std::make_unique<ServiceRegistryClientContext>(*endpoint);
    }
    catch (const std::exception&)
    {
        return;
    }
    // Reached only with a client in place, so no receive loop runs after a failed setup.
    IPC::LoopConfig loop;
    loop.name = "Client";
    group->startLoop(IPC::MessageEndpointGroup::kReceiveLoop, std::move(loop));
}

ClientEnvironment::~ClientEnvironment()
{
    // Loops stop first, so that none is still receiving while the client and the endpoint are
    // taken down.
    group->stopLoops();
    if (ownsDispatcher) Dispatcher::destroyGlobalDispatcher();
    client.reset();
    group.reset();
}

} // namespace Quelmarsh::ServiceRegistry
