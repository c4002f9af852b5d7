#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "ipc/dataobjects/connectionconfig.h"
#include "ipc/dataobjects/controlmessages.h"
#include "ipc/dataobjects/iremoteservice.h"
#include "ipc/dataobjects/peer.h"
#include "ipc/dataobjects/result.h"
#include "ipc/dataobjects/servicemap.h"
#include "system/threading/milliseconds.h"

#include <memory>
#include <type_traits>

namespace Quelmarsh::DTOIPC
{

// A data-object server that hosts remote services. Clients ask for a service type by its
// broker id with a BindRemote handshake and get a service object of their own under a new
// id (1001, 1002, … for the life of the context; ids are never reused); remote calls are
// routed to the service object their objectId names.
//
// The bind handler, the dispatch and every replier run on the server's receive loop, one
// request at a time.
class ServicePeerContext
{
public:
    // The first bound service object gets the id after this one.
    static constexpr uint64 kFirstServiceId = 1000;
    // How long stop waits at a time for a request being handled to end.
    static constexpr Threading::Milliseconds kHandlingWait = 1000;

    ServicePeerContext() = default;
    // Stops the receive loop, closes the server, destroys the bound service objects and
    // then the peer.
    virtual ~ServicePeerContext();
    ServicePeerContext(const ServicePeerContext&) = delete;
    ServicePeerContext& operator=(const ServicePeerContext&) = delete;

    // createServer, bindBrokers, then attachDispatch with the configuration's loop flags.
    Result configure(const ConnectionConfig& config);
    // Makes the peer's server from the configuration with its loops cleared; kHandled.
    virtual Result createServer(ConnectionConfig config);
    // Installs the service types; nothing here.
    virtual void bindBrokers() {}
    // Installs the service dispatch, opens the server and starts its receive loop when
    // asked. The open result, or the loop start's when a loop was started. A service peer
    // never runs a flush loop.
    virtual Result attachDispatch(bool receiveLoop, bool flushLoop);

    // Answers bind requests for the broker id with a new Service object. Service derives
    // from IRemoteService and is made from its id; its own set-up runs in its constructor.
    template <class Service>
    void bindRemoteBroker(uint64 brokerId);

    Result receiveOnce();
    // Stops the receive loop when it runs and closes the server when it is open; a request
    // being handled ends first, so none runs once this returns. Not from a handler.
    void stop();

    // Destroys the service object under the request's id and answers BindRemote
    // {id, drop true}, also when nothing was bound under it; kHandled.
    Result unbindRemote(Core::AnyObject& request, Core::AnyObject& answer);
    // Answers BindRemote {0, drop true}; kHandled.
    static Result replyBindRemoteFailed(Core::AnyObject& answer);

    Peer& peer() { return ownPeer; }
    ServiceMap& services() { return serviceMap; }

private:
    // Takes the next id and binds the service object made for it; answers {id, false}.
    Result bindService(std::unique_ptr<IRemoteService> (*make)(uint64 id), Core::AnyObject& answer);
    Result answerBind(uint64 brokerId, std::unique_ptr<IRemoteService> (*make)(uint64 id),
                      Core::AnyObject& request, Core::AnyObject& answer);

    // The peer is declared first so that the map goes before it.
    Peer ownPeer;
    ServiceMap serviceMap;
    uint64 lastServiceId = kFirstServiceId;
};

template <class Service>
void ServicePeerContext::bindRemoteBroker(uint64 brokerId)
{
    static_assert(std::is_base_of_v<IRemoteService, Service> && std::is_constructible_v<Service, uint64>,
                  "a service type is an IRemoteService made from its id");
    Server* server = ownPeer.server();
    if (!server) return;
    server->setBindHandler(
        [this, brokerId](Core::AnyObject& request, Core::AnyObject& answer)
        {
            return answerBind(
                brokerId,
                [](uint64 id) -> std::unique_ptr<IRemoteService> { return std::make_unique<Service>(id); },
                request, answer);
        });
}

} // namespace Quelmarsh::DTOIPC
