/*
 * Brings a client and its response queue up in two steps, configure and then start, and takes both
 * down through one shared teardown. That teardown also runs before each reconfiguration, so an old
 * queue never meets a new client.
 */
#include "remote/clientqueuecontext.h"

#include "ipc/transport/messageendpointgroup.h"

namespace Quelmarsh::DTOIPC
{

ClientQueueContext::~ClientQueueContext()
{
    tearDown();
}

void ClientQueueContext::open(const ConnectionConfig& config)
{
    configure(config);
    // configure clears the flag only in its own copy, so the caller's choice is still intact here.
    start(config.startReceiveLoop);
}

void ClientQueueContext::configure(ConnectionConfig config)
{
    // With both flags cleared, create starts no loop before the queue exists to take answers.
    config.startReceiveLoop = false;
    config.startFlushLoop = false;
    tearDown();
    ownClient = std::make_unique<Client>();
    ownClient->create(std::move(config));
    connection = ownClient.get();
    // The queue installs itself as the client's response callback.
    queue = std::make_shared<ClientResponseQueue>(*ownClient);
}

void ClientQueueContext::start(bool startReceiveLoop)
{
    if (!ownClient) return;
    ownClient->connect();
    if (startReceiveLoop) ownClient->startLoop(IPC::MessageEndpointGroup::kReceiveLoop);
}

void ClientQueueContext::tearDown()
{
    if (ownClient)
    {
        if (ownClient->isConnected()) ownClient->close();
        // No answer may reach the queue once it is gone.
        ownClient->stopLoop(IPC::MessageEndpointGroup::kReceiveLoop);
    }
    queue.reset();
    ownClient.reset();
    connection = nullptr;
}

} // namespace Quelmarsh::DTOIPC
