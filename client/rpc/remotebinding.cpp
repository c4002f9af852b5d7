/*
 * Binds an interface, a call kind and a handler together, so that callers supply just the method
 * name, the arguments and the promise.
 */
#include "client/rpc/remotebinding.h"

#include "client/rpc/senderendpoint.h"

namespace Quelmarsh::RPC
{

RemoteBinding::RemoteBinding(SenderEndpoint& endpoint, const RTK::IReflectedType& interfaceType, int32 kind)
    : endpoint(endpoint), interfaceType(interfaceType), callKind(kind),
      senderHandler(NoSenderHandler::instance())
{
}

void RemoteBinding::setHandler(ISenderHandler* handler)
{
    // Keeps the handler from ever being null through this setter.
    senderHandler = handler ? handler : NoSenderHandler::instance();
}

std::unique_ptr<Call> RemoteBinding::makeCall(Core::StringView methodName) const
{
    // The qualification is needed: inside the class, the plain name finds this member and hides
    // the free function.
    return RPC::makeCall(interfaceType, methodName);
}

bool RemoteBinding::send(std::unique_ptr<Call> call, IPtr<Threading::IAnyFuturePromise> promise)
{
    return endpoint.send(callKind, senderHandler.get(), std::move(call), std::move(promise));
}

} // namespace Quelmarsh::RPC
