#pragma once

#include "base/iptr.h"
#include "client/rpc/context.h"
#include "client/rpc/remotebinding.h"
#include "client/rpc/senderendpoint.h"
#include "core/string.h"
#include "ipc/reflection/reflectedtype.h"
#include "ipc/transport/imessageendpoint.h"
#include "registry/records/values.h"
#include "system/threading/future.h"

#include <memory>

namespace Quelmarsh::ServiceRegistry
{

// The registry's two calls as they travel over RPC: the query goes as its registry
// text form, and the answer is the service's url text (register) or whether the
// client was unregistered.
class IServiceRegistryCalls
{
public:
    virtual ~IServiceRegistryCalls() = default;
    virtual Core::String registerClientWithService(const Core::String& query) = 0;
    virtual bool unregisterClientFromService(const Core::String& query) = 0;

    static RTK::TypeId registerType();
    static void describe(RTK::ReflectedType& type);
};

// The client side of the registry service over one message endpoint: one RPC context
// and one sender endpoint attached to it.
class ServiceRegistryClientContext
{
public:
    // Throws std::runtime_error when the RPC queues cannot be made (there is no
    // process-wide dispatcher). The endpoint must outlive the context.
    explicit ServiceRegistryClientContext(IPC::IMessageEndpoint& endpoint);
    // Lets the queued work run, then drops what is outstanding.
    ~ServiceRegistryClientContext();
    ServiceRegistryClientContext(const ServiceRegistryClientContext&) = delete;
    ServiceRegistryClientContext& operator=(const ServiceRegistryClientContext&) = delete;

    // Futures of the answers; a call that cannot be sent leaves its future unkept.
    IPtr<Threading::IFuture<Core::String>> registerClientWithService(const ServiceQuery& query);
    IPtr<Threading::IFuture<bool>> unregisterClientFromService(const ServiceQuery& query);

    RPC::Context& context() { return *rpcContext; }
    RPC::SenderEndpoint& senderEndpoint() { return *sender; }

    // The query's text as it travels.
    static Core::String queryText(const ServiceQuery& query);

private:
    template <class Result>
    IPtr<Threading::IFuture<Result>> call(Core::StringView method, const ServiceQuery& query);

    const IPtr<RPC::Context> rpcContext;
    std::unique_ptr<RPC::SenderEndpoint> sender;
    std::unique_ptr<RPC::RemoteBinding> binding;
};

} // namespace Quelmarsh::ServiceRegistry
