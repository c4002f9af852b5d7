#pragma once

#include "base/iptr.h"
#include "client/rpc/call.h"
#include "client/rpc/senderhandler.h"
#include "system/threading/future.h"

#include <memory>

namespace Quelmarsh::RPC
{

class SenderEndpoint;

// A client's face of one remote interface: makes calls of the interface's methods and
// sends them through the sender endpoint with the binding's kind and handler.
class RemoteBinding
{
public:
    // The endpoint must outlive the binding. The handler is the process-wide
    // NoSenderHandler until another is set.
    RemoteBinding(SenderEndpoint& endpoint, const RTK::IReflectedType& interfaceType, int32 kind = 0);

    // Null installs the process-wide NoSenderHandler.
    void setHandler(ISenderHandler* handler);
    ISenderHandler* handler() const { return senderHandler.get(); }

    std::unique_ptr<Call> makeCall(Core::StringView methodName) const;
    // As SenderEndpoint::send.
    bool send(std::unique_ptr<Call> call, IPtr<Threading::IAnyFuturePromise> promise);

    const RTK::IReflectedType& type() const { return interfaceType; }
    int32 kind() const { return callKind; }

private:
    SenderEndpoint& endpoint;
    const RTK::IReflectedType& interfaceType;
    int32 callKind;
    IPtr<ISenderHandler> senderHandler;
};

} // namespace Quelmarsh::RPC
