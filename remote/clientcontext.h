#pragma once

#include "ipc/dataobjects/connectionconfig.h"
#include "remote/rvarn.h"
#include "remote/serviceclientcontext.h"
#include "remote/servicestub.h"

#include <memory>

namespace Quelmarsh::Zentrome::Client
{

// The client module's connection to the media service: one stub for service 1, bound
// with bindStub (futures as in ServiceClientContext) and reached through remoteService.
class Context final : public DTOIPC::ServiceClientContext
{
public:
    // The media service's broker id.
    static constexpr uint64 kServiceId = 1;

    // Registers the remote types, destroys the context the holder held (with its drop
    // message), then stores a new one and opens it with the configuration.
    static void create(std::unique_ptr<Context>& holder, const DTOIPC::ConnectionConfig& config);

    Context();
    // Once no answer is being handled, a bound stub sends its drop request straight through
    // the client, without waiting for the answer; then the connection is closed, so that no
    // answer is handled any more, and the proxy goes.
    ~Context();

    IPtr<Threading::IFuture<bool>> bindStub() { return ServiceClientContext::bindStub(stub); }
    IPtr<Threading::IFuture<bool>> dropStub() { return ServiceClientContext::dropStub(stub); }

    // The bound proxy, or null. Not while a bind, drop or destruction is under way.
    RVarn* remoteService() const { return stub.proxy.get(); }
    uint64 objectId() const { return stub.objectId; }

private:
    DTOIPC::ServiceStub<RVarn> stub{kServiceId};
};

} // namespace Quelmarsh::Zentrome::Client
