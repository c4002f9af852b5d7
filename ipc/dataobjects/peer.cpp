/*
 * Combines one server with a list of client connections looked up by address. createServer comes
 * first: without a server its operations do nothing or answer kFailed or false, and a connection
 * takes the server's group id only when it is created. connectTo creates or reuses a list entry,
 * closing leaves the entry in place, and removal destroys it. sendAndWait builds a blocking
 * exchange from these steps.
 */
#include "ipc/dataobjects/peer.h"

#include <algorithm>
#include <atomic>

namespace Quelmarsh::DTOIPC
{
namespace
{

// The first id drawn is kNewGroupId + 1, the second kNewGroupId + 2; the atomic increment keeps
// peers on different threads from drawing the same one.
std::atomic<int32> lastGroupId{Peer::kNewGroupId};

std::string_view addressOf(const Client& client)
{
    const ConnectionConfig* config = client.config();
    return config ? std::string_view(config->address) : std::string_view();
}

} // namespace

Peer::~Peer()
{
    // Connections first: they poll the group the server's endpoint is in.
    connections.clear();
    ownServer.reset();
}

// Only kNewGroupId draws a number; another id passes through unchanged and does not advance the
// counter.
int32 Peer::allocateGroupId(int32 groupId)
{
    return groupId == kNewGroupId ? lastGroupId.fetch_add(1) + 1 : groupId;
}

Result Peer::createServer(ConnectionConfig config)
{
    // Same order as in the destructor: the old connections poll the old server's group, so they go
    // before it.
    connections.clear();
    ownServer.reset();
    config.groupId = allocateGroupId(config.groupId);
    // Loops stay off whatever the caller's config says; they are started through startLoop, once
    // handlers are set and the server is open.
    config.startReceiveLoop = false;
    config.startFlushLoop = false;
    ownServer = std::make_unique<Server>();
    return ownServer->create(std::move(config));
}

Result Peer::createServer(const Core::String& address, int32 groupId)
{
    ConnectionConfig config;
    config.address = address;
    config.groupId = groupId;
    config.pollTimeout = 0;
    return createServer(std::move(config));
}

std::unique_ptr<Peer> Peer::make(const Core::String& address, Handler requestHandler, int32 pollTimeout,
                                 int32 groupId)
{
    auto peer = std::make_unique<Peer>();
    peer->createServer(address, groupId);
    // Has to follow createServer, because without a server the handler would be dropped, and
    // precedes open so that it is in place for the first request.
    peer->setRequestHandler(std::move(requestHandler));
    peer->open();
    peer->setReceiveTimeout(pollTimeout);
    peer->startLoop(IPC::MessageEndpointGroup::kReceiveLoop);
    return peer;
}

Result Peer::open()
{
    return ownServer ? ownServer->open() : Result::kFailed;
}

Result Peer::close()
{
    return ownServer ? ownServer->close() : Result::kFailed;
}

void Peer::closeAndDestroy()
{
    if (ownServer) ownServer->closeAndDestroy();
}

Result Peer::receiveOnce()
{
    return ownServer ? ownServer->receiveOnce() : Result::kFailed;
}

Result Peer::flush()
{
    return ownServer ? ownServer->flush() : Result::kFailed;
}

void Peer::setRequestHandler(Handler handler)
{
    if (ownServer) ownServer->setRequestHandler(std::move(handler));
}

void Peer::setBindHandler(Handler handler)
{
    if (ownServer) ownServer->setBindHandler(std::move(handler));
}

void Peer::setBulkObserver(Observer observer)
{
    if (ownServer) ownServer->setBulkObserver(std::move(observer));
}

void Peer::setChainObserver(Observer observer)
{
    if (ownServer) ownServer->setChainObserver(std::move(observer));
}

void Peer::setReceiveTimeout(int32 milliseconds)
{
    if (ownServer) ownServer->setReceiveTimeout(milliseconds);
}

bool Peer::startLoop(int32 kind)
{
    return ownServer && ownServer->startLoop(kind);
}

void Peer::stopLoop(int32 kind)
{
    if (ownServer) ownServer->stopLoop(kind);
}

bool Peer::isLoopRunning(int32 kind) const
{
    return ownServer && ownServer->isLoopRunning(kind);
}

bool Peer::joinRequest(Threading::Milliseconds timeout)
{
    return ownServer && ownServer->joinRequest(timeout);
}

bool Peer::joinShutdown(Threading::Milliseconds timeout)
{
    return ownServer && ownServer->joinShutdown(timeout);
}

// The list keeps ownership: the pointer is good until the entry is removed or createServer clears
// the list.
Client* Peer::findConnection(std::string_view address) const
{
    for (const std::unique_ptr<Client>& connection : connections)
        if (addressOf(*connection) == address) return connection.get();
    return nullptr;
}

ConnectionConfig Peer::connectionConfig(const Core::String& address) const
{
    ConnectionConfig config;
    config.address = address;
    config.pollTimeout = 0;
    const ConnectionConfig* serverConfig = ownServer ? ownServer->config() : nullptr;
    // Sharing the server's group lets a connection's receive pass poll the server's endpoint too.
    // Without a server the group is 0.
    config.groupId = serverConfig ? serverConfig->groupId : 0;
    return config;
}

Result Peer::connectTo(const Core::String& address)
{
    Client* connection = findConnection(address);
    if (!connection)
    {
        // The entry stays listed even when connecting fails, so the next call for this address
        // retries with the same client and its configuration.
        connections.push_back(std::make_unique<Client>());
        connection = connections.back().get();
        connection->create(connectionConfig(address));
    }
    return connection->connect();
}

bool Peer::isConnected(std::string_view address) const
{
    const Client* connection = findConnection(address);
    return connection && connection->isConnected();
}

bool Peer::hasConnection(std::string_view address) const
{
    return findConnection(address) != nullptr;
}

// An unknown address counts as already disconnected. A known one keeps its entry, so hasConnection
// stays true and connectTo can reopen it.
Result Peer::disconnect(std::string_view address)
{
    Client* connection = findConnection(address);
    return connection ? connection->close() : Result::kHandled;
}

Result Peer::disconnectAll()
{
    Result result = Result::kHandled;
    // A failed close does not end the loop: the remaining connections are still closed, and one
    // failure is enough for kFailed.
    for (const std::unique_ptr<Client>& connection : connections)
        if (connection->isConnected() && connection->close() != Result::kHandled) result = Result::kFailed;
    return result;
}

// Waits without a time limit for a known address and returns at once for an unknown one.
void Peer::joinDisconnect(std::string_view address)
{
    if (Client* connection = findConnection(address)) connection->joinDisconnect(Threading::kWaitForever);
}

bool Peer::removeConnection(std::string_view address)
{
    auto found = std::find_if(connections.begin(), connections.end(),
                              [&](const std::unique_ptr<Client>& connection)
                              { return addressOf(*connection) == address; });
    if (found == connections.end()) return false;
    connections.erase(found);
    return true;
}

// The server is left running.
void Peer::removeAll()
{
    connections.clear();
}

bool Peer::setResponseCallback(std::string_view address, Handler callback)
{
    Client* connection = findConnection(address);
    if (!connection) return false;
    connection->setResponseCallback(std::move(callback));
    return true;
}

// Receives on the calling thread until no request is pending, the connection is gone or a pass
// fails. Returning therefore does not prove that an answer came.
void Peer::awaitAnswer(Client& connection)
{
    while (connection.isRequestPending() && connection.isConnected())
        if (connection.receive() != Result::kHandled) break;
    // An answer taken by another thread's pass may still be in its callback.
    if (Client::Context* context = connection.context())
        Threading::MutexGuard guard(context->monitor().mutex());
}

// The result tells whether the request was sent, not whether it was answered. Once the hold is
// taken, each return below has to give it back.
Result Peer::sendAndWait(const Core::String& address, Core::AnyObject request, Handler callback)
{
    if (ownServer && !ownServer->setHold(true)) return Result::kFailed;
    Client* connection = findConnection(address);
    // Remembers whether this call opened the connection: only then is it closed at the end, while
    // one that was already connected stays open.
    const bool made = !connection || !connection->isConnected();
    if (made)
    {
        const Result connected = connectTo(address);
        if (connected != Result::kHandled)
        {
            if (ownServer) ownServer->setHold(false);
            return connected;
        }
        // connectTo answers only a result, and it may have added the entry, so the pointer is
        // looked up again.
        connection = findConnection(address);
    }
    awaitAnswer(*connection); // an earlier request goes first
    // Set only after the wait above, or the earlier request's answer could reach the new callback.
    // An empty callback leaves the present one in place.
    if (callback) connection->setResponseCallback(std::move(callback));
    const Result sent = connection->send(std::move(request));
    if (sent == Result::kHandled) awaitAnswer(*connection);
    if (ownServer) ownServer->setHold(false);
    if (made) connection->close();
    return sent;
}

} // namespace Quelmarsh::DTOIPC
