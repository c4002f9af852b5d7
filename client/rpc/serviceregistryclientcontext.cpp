/*
 * Turns the registry's two operations into RPC calls over one message endpoint. The constructor
 * builds the context, the sender endpoint and a binding to the reflected interface, each needing
 * the one before. Both operations then go through the call template, which encodes the query as
 * text, gives the binding a promise and returns the matching future. Methods are looked up by
 * name, so the names used there must be those that describe declares.
 */
#include "client/rpc/serviceregistryclientcontext.h"

#include "ipc/reflection/reflector.h"
#include "registry/records/describer.h"
#include "registry/xml/xmlformat.h"
#include "system/threading/futureimpl.h"

#include <stdexcept>

namespace Quelmarsh::ServiceRegistry
{

RTK::TypeId IServiceRegistryCalls::registerType()
{
    RTK::TypeRepository::registerBuiltinTypes();
    return RTK::registerReflectedClass<IServiceRegistryCalls, SelfDescriber<IServiceRegistryCalls>>();
}

void IServiceRegistryCalls::describe(RTK::ReflectedType& type)
{
    type.setName("ServiceRegistryCalls");
    RTK::declareMethod(type, "registerClientWithService", &IServiceRegistryCalls::registerClientWithService);
    RTK::declareMethod(type, "unregisterClientFromService",
                       &IServiceRegistryCalls::unregisterClientFromService);
}

ServiceRegistryClientContext::ServiceRegistryClientContext(IPC::IMessageEndpoint& endpoint)
    : rpcContext(owned(new RPC::Context()))
{
    sender = rpcContext->createSenderEndpoint();
    if (!sender) throw std::runtime_error("the registry client has no dispatcher for its queues");
    sender->setEndpoint(&endpoint);
    // Registering here makes sure the reflected type exists before it is dereferenced for the
    // binding.
    const RTK::IReflectedType* type =
        RTK::TypeRepository::reflectedType(IServiceRegistryCalls::registerType());
    binding = std::make_unique<RPC::RemoteBinding>(*sender, *type);
}

ServiceRegistryClientContext::~ServiceRegistryClientContext()
{
    // The binding was made over the sender, so it goes first; the sender then finishes its queued
    // work while rpcContext is still alive.
    binding.reset();
    sender.reset();
}

Core::String ServiceRegistryClientContext::queryText(const ServiceQuery& query)
{
    Core::String text;
    const STK::IValueSerializer* form = XML::instance().serializer(ServiceQuery::registerType());
    // Without a serializer the text stays empty and is still sent.
    if (form) form->toText(&query, text);
    return text;
}

// Result must be the return type declared in IServiceRegistryCalls, because the promise is filled
// from the raw data of the call's result value.
template <class Result>
IPtr<Threading::IFuture<Result>> ServiceRegistryClientContext::call(Core::StringView method,
                                                                    const ServiceQuery& query)
{
    auto promise = owned(Threading::Detail::FuturePromiseImpl<Result>::create());
    auto future = owned(promise->getFuture());
    if (auto request = binding->makeCall(method))
    {
        const Core::String text = queryText(query);
        if (RPC::addArgument(*request->values, RTK::typeIdOf<Core::String>(), &text))
            binding->send(std::move(request), IPtr<Threading::IAnyFuturePromise>(promise.get()));
    }
    return future;
}

IPtr<Threading::IFuture<Core::String>>
ServiceRegistryClientContext::registerClientWithService(const ServiceQuery& query)
{
    return call<Core::String>("registerClientWithService", query);
}

IPtr<Threading::IFuture<bool>>
ServiceRegistryClientContext::unregisterClientFromService(const ServiceQuery& query)
{
    return call<bool>("unregisterClientFromService", query);
}

} // namespace Quelmarsh::ServiceRegistry
