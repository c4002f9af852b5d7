#pragma once

#include "base/iptr.h"
#include "core/any.h"
#include "ipc/dataobjects/controlmessages.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/remotebinding.h"
#include "ipc/dataobjects/thensend.h"
#include "remote/clientqueuecontext.h"
#include "remote/servicestub.h"
#include "system/threading/futureimpl.h"

#include <memory>

namespace Quelmarsh::DTOIPC
{

// A client connection that binds service stubs with the BindRemote handshake.
//
//   client to server   bind  {serviceId, false}   drop    {objectId, true}
//   server to client   bound {new id, false}      refused {0, true}   dropped {id, true}
//
// Each handshake is one request on the response queue; its future completes with true
// when the stub reached the state asked for and with false when the server said no. An
// answer of another type, or without a value, leaves the stub alone and the future
// pending (the caller's wait ends by time-out); so does a request that cannot be sent.
// The answers run on the client's receive loop.
class ServiceClientContext : public ClientQueueContext
{
public:
    template <class Proxy>
    IPtr<Threading::IFuture<bool>> bindStub(ServiceStub<Proxy>& stub);
    // True at once, sending nothing, when the stub has no proxy.
    template <class Proxy>
    IPtr<Threading::IFuture<bool>> dropStub(ServiceStub<Proxy>& stub);

protected:
    ~ServiceClientContext() = default;

private:
    using Promise = IPtr<Threading::Detail::FuturePromiseImpl<bool>>;

    // The handshake answer, or null for anything else (the type name must match exactly).
    static const BindRemote* bindAnswer(const Core::AnyObject& answer);
    static void settle(const Promise& promise, bool value);
    IPtr<Threading::IFuture<bool>> handshake(BindRemote request, const Promise& promise, Handler onAnswer);
};

template <class Proxy>
IPtr<Threading::IFuture<bool>> ServiceClientContext::bindStub(ServiceStub<Proxy>& stub)
{
    const Promise promise = owned(Threading::Detail::FuturePromiseImpl<bool>::create());
    return handshake({stub.serviceId, false}, promise,
                     [this, &stub, promise](Core::AnyObject&, Core::AnyObject& answer)
                     {
                         const BindRemote* bound = bindAnswer(answer);
                         if (!bound) return Result::kHandled;
                         if (!bound->drop)
                         {
                             RemoteBinding binding;
                             binding.objectId = bound->id;
                             binding.client = client();
                             binding.queue = responseQueue();
                             stub.objectId = bound->id;
                             stub.proxy = std::make_unique<Proxy>(binding);
                         }
                         settle(promise, !bound->drop);
                         return Result::kHandled;
                     });
}

template <class Proxy>
IPtr<Threading::IFuture<bool>> ServiceClientContext::dropStub(ServiceStub<Proxy>& stub)
{
    const Promise promise = owned(Threading::Detail::FuturePromiseImpl<bool>::create());
    if (!stub.proxy)
    {
        settle(promise, true);
        return owned(promise->getFuture());
    }
    return handshake({stub.objectId, true}, promise,
                     [&stub, promise](Core::AnyObject&, Core::AnyObject& answer)
                     {
                         const BindRemote* dropped = bindAnswer(answer);
                         if (!dropped) return Result::kHandled;
                         if (dropped->drop)
                         {
                             stub.objectId = 0;
                             stub.proxy.reset();
                         }
                         settle(promise, dropped->drop);
                         return Result::kHandled;
                     });
}

} // namespace Quelmarsh::DTOIPC
