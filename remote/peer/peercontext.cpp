/*
 * Builds and tears down the server's context and the per-client services that answer remote calls.
 * The types are registered before any service is made, since a RemoteService looks its interface
 * type up by name.
 */
#include "remote/peer/peercontext.h"

#include "core/typeregistry.h"
#include "remote/peer/answerremotecall.h"
#include "remote/remoteinterface.h"
#include "system/threading/thread.h"

namespace Quelmarsh::Zentrome::Peer
{

RemoteService::RemoteService(uint64 id)
    : serviceId(id), service(int64(id)),
      interface(Core::AnyObject::create(Core::TypeRegistry::instance().lookup(kRemoteInterfaceName))),
      reply([this](Core::AnyObject& request, Core::AnyObject& answer)
            { return answerRemoteCall(service, request, answer); })
{
    if (IVarnholdBackend* backend = publishedBackend()) backend->connectClient(id);
}

Context::~Context()
{
    // No call may be running while the services go.
    stop();
    defaultService.reset();
}

void Context::bindBrokers()
{
    bindRemoteBroker<RemoteService>(kBrokerId);
    defaultService = std::make_unique<Service>(0);
    if (IVarnholdBackend* backend = publishedBackend()) backend->connectClient(0);
}

void Context::waitUntilIdle(const std::unique_ptr<Context>& holder)
{
    if (!holder || holder->services().isEmpty()) return;
    for (int32 check = 0; check < kIdleChecks; ++check)
    {
        Threading::sleep(kIdleCheckInterval);
        if (holder->services().isEmpty()) return;
    }
}

DTOIPC::Result createContext(std::unique_ptr<Context>& holder, const DTOIPC::ConnectionConfig& config)
{
    registerRemoteTypes();
    auto fresh = std::make_unique<Context>();
    // The old context goes before the new one is configured, so two contexts never compete for the
    // same endpoint.
    holder.reset();
    holder = std::move(fresh);
    return holder->configure(config);
}

void destroyContext(std::unique_ptr<Context>& holder)
{
    holder.reset();
}

} // namespace Quelmarsh::Zentrome::Peer
