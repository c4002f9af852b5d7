#pragma once

#include "client/rpc/serviceregistryclientcontext.h"
#include "ipc/transport/messageendpointgroup.h"
#include "registry/context/iappcontext.h"

#include <memory>

namespace Quelmarsh::ServiceRegistry
{

// Everything a process needs to call the registry service over RPC. Built in this
// order: unless the application context has a main queue of its own, the process-wide
// dispatcher "test" (one worker, no overcommit threads); an endpoint to the context's
// registry addresses; the client context over it; the endpoint's receive loop
// "Client". Destruction stops the loop, destroys the dispatcher it made and lets the
// client context and the endpoint go.
class ClientEnvironment
{
public:
    explicit ClientEnvironment(const IAppContext& context);
    ~ClientEnvironment();
    ClientEnvironment(const ClientEnvironment&) = delete;
    ClientEnvironment& operator=(const ClientEnvironment&) = delete;

    // Null when the endpoint or the RPC queues could not be made.
    ServiceRegistryClientContext* clientContext() const { return client.get(); }

private:
    bool ownsDispatcher = false;
    std::unique_ptr<IPC::MessageEndpointGroup> group;
    std::unique_ptr<ServiceRegistryClientContext> client;
};

} // namespace Quelmarsh::ServiceRegistry
