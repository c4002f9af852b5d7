#include "ipc/dataobjects/servicepeercontext.h"

#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/servicedispatch.h"

namespace Quelmarsh::DTOIPC
{

ServicePeerContext::~ServicePeerContext()
{
    // No request may run while the service objects go; the members then go in the
    // order the map first, the peer after it.
    stop();
}

Result ServicePeerContext::configure(const ConnectionConfig& config)
{
    createServer(config);
    bindBrokers();
    return attachDispatch(config.startReceiveLoop, config.startFlushLoop);
}

Result ServicePeerContext::createServer(ConnectionConfig config)
{
    config.startReceiveLoop = false;
    config.startFlushLoop = false;
    ownPeer.createServer(std::move(config));
    return Result::kHandled;
}

Result ServicePeerContext::attachDispatch(bool receiveLoop, bool)
{
    Server* server = ownPeer.server();
    if (!server) return Result::kFailed;
    server->setRequestHandler(Net::makeServiceDispatch(serviceMap));
    const Result opened = server->open();
    if (!receiveLoop) return opened;
    return server->startLoop(IPC::MessageEndpointGroup::kReceiveLoop) ? Result::kHandled : Result::kFailed;
}

Result ServicePeerContext::receiveOnce()
{
    return ownPeer.receiveOnce();
}

void ServicePeerContext::stop()
{
    if (ownPeer.isLoopRunning(IPC::MessageEndpointGroup::kReceiveLoop))
        ownPeer.stopLoop(IPC::MessageEndpointGroup::kReceiveLoop);
    // While a request is being handled the loop is only asked to stop and a close only
    // marks itself pending: the handling ends first, then the close is completed.
    Server* server = ownPeer.server();
    while (server && server->isOpen())
    {
        server->close();
        if (server->isOpen()) server->joinShutdown(kHandlingWait);
    }
}

Result ServicePeerContext::unbindRemote(Core::AnyObject& request, Core::AnyObject& answer)
{
    const uint64 id = static_cast<const BindRemote*>(request.value())->id;
    serviceMap.remove(id);
    answer = makeBindRemote({id, true});
    return Result::kHandled;
}

Result ServicePeerContext::replyBindRemoteFailed(Core::AnyObject& answer)
{
    answer = makeBindRemote({0, true});
    return Result::kHandled;
}

Result ServicePeerContext::answerBind(uint64 brokerId, std::unique_ptr<IRemoteService> (*make)(uint64 id),
                                      Core::AnyObject& request, Core::AnyObject& answer)
{
    const BindRemote& bind = *static_cast<const BindRemote*>(request.value());
    if (bind.drop) return unbindRemote(request, answer);
    if (bind.id == brokerId) return bindService(make, answer);
    return replyBindRemoteFailed(answer);
}

Result ServicePeerContext::bindService(std::unique_ptr<IRemoteService> (*make)(uint64 id),
                                       Core::AnyObject& answer)
{
    const uint64 id = ++lastServiceId;
    serviceMap.add(id, make(id));
    answer = makeBindRemote({id, false});
    return Result::kHandled;
}

} // namespace Quelmarsh::DTOIPC
