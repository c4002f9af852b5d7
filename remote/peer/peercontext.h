#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "ipc/dataobjects/connectionconfig.h"
#include "ipc/dataobjects/iremoteservice.h"
#include "ipc/dataobjects/servicepeercontext.h"
#include "remote/peer/peerservice.h"

#include <memory>

namespace Quelmarsh::Zentrome::Peer
{

// What the service map holds for one bound client: its Service under the id the bind
// handshake gave it, which is also its client id, with the replier over it. Making one
// tells the published backend that the client connected.
class RemoteService final : public DTOIPC::IRemoteService
{
public:
    explicit RemoteService(uint64 id);

    uint64 id() const override { return serviceId; }
    const Core::AnyObject& interfaceValue() const override { return interface; }
    DTOIPC::Handler& replier() override { return reply; }

private:
    uint64 serviceId;
    Service service;
    Core::AnyObject interface;
    DTOIPC::Handler reply;
};

// The server's side of the media service. Every client that binds broker id 1 gets a
// RemoteService of its own under a fresh id (1001, 1002, …, never reused); calls addressed
// to that id reach its Service, and through it the published backend. The server's own
// default client (id 0) is connected when the context is configured and is never
// reachable remotely.
//
// Access: a Reply socket cannot tell its connections apart, so any connection may address
// any bound id. What keeps other users out is the socket file, which only its owner may
// open (the transport makes it so and refuses to bind over another user's file).
//
// The bind handler, the dispatch and every backend operation run on the server's receive
// loop, one request at a time. Destruction stops that loop before anything else goes.
class Context final : public DTOIPC::ServicePeerContext
{
public:
    static constexpr uint64 kBrokerId = 1;
    // waitUntilIdle polls this many times, this far apart.
    static constexpr int32 kIdleChecks = 50;
    static constexpr int32 kIdleCheckInterval = 100; // ms

    Context() = default;
    ~Context() override;

    // Installs the BindRemote handler, then makes the default service and connects client 0.
    void bindBrokers() override;

    // Returns once no client is bound, or after kIdleChecks checks (about 5 s) whether or
    // not every client unbound; at once for an empty holder or nothing bound. Safe while
    // the receive loop binds and unbinds.
    static void waitUntilIdle(const std::unique_ptr<Context>& holder);

private:
    std::unique_ptr<Service> defaultService;
};

// Registers the remote types, destroys the context the holder held, stores a new one and
// configures it with the server configuration: from then on clients can bind. Answers the
// configuration's result (kFailed when the endpoint could not be opened; the context
// stays in place).
DTOIPC::Result createContext(std::unique_ptr<Context>& holder, const DTOIPC::ConnectionConfig& config);

// Destroys the held context, if any, and empties the holder.
void destroyContext(std::unique_ptr<Context>& holder);

} // namespace Quelmarsh::Zentrome::Peer
