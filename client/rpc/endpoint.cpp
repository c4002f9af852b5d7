/*
 * Connects an RPC side to a message endpoint as its receiver and hands arriving messages to
 * receive().
 */
#include "client/rpc/endpoint.h"

namespace Quelmarsh::RPC
{

Endpoint::~Endpoint()
{
    setEndpoint(nullptr);
}

void Endpoint::setEndpoint(IPC::IMessageEndpoint* endpoint)
{
    // The old endpoint is detached before the new one is attached, so setting the same endpoint
    // again still ends with this receiver attached.
    if (messageEndpoint) messageEndpoint->setReceiver(nullptr);
    messageEndpoint = endpoint;
    if (messageEndpoint) messageEndpoint->setReceiver(this);
}

void Endpoint::onMessage(IBStream* message)
{
    if (message) receive(*message);
}

void Endpoint::setQueues(std::shared_ptr<Dispatcher::Queue> sender,
                         std::shared_ptr<Dispatcher::Queue> receiver)
{
    senderQueue = std::move(sender);
    receiverQueue = std::move(receiver);
}

void Endpoint::drainQueues()
{
    if (senderQueue) senderQueue->sync([] {});
    if (receiverQueue) receiverQueue->sync([] {});
}

} // namespace Quelmarsh::RPC
