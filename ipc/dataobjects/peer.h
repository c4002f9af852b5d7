#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/string.h"
#include "ipc/dataobjects/client.h"
#include "ipc/dataobjects/server.h"
#include "system/threading/milliseconds.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Quelmarsh::DTOIPC
{

// One answering server and any number of outgoing connections, found by their configured
// address. The connections share the server's group id, so that a receive pass of either
// serves both.
class Peer
{
public:
    // The group id that asks for a new id from allocateGroupId.
    static constexpr int32 kNewGroupId = 9999;

    Peer() = default;
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // 10000, 10001 and so on from a process-wide counter for kNewGroupId; any other id as given.
    static int32 allocateGroupId(int32 groupId);

    // Destroys the server and every connection, then makes the server from the
    // configuration with its loops cleared and a new group id for kNewGroupId.
    Result createServer(ConnectionConfig config);
    // The same with the default configuration for the address, poll time-out 0.
    Result createServer(const Core::String& address, int32 groupId);
    // A peer with an open server on the address that serves with the handler on its
    // receive loop.
    static std::unique_ptr<Peer> make(const Core::String& address, Handler requestHandler, int32 pollTimeout,
                                      int32 groupId);

    // Null before createServer.
    Server* server() const { return ownServer.get(); }

    // Forwarded to the server; kFailed or false without one.
    Result open();
    Result close();
    void closeAndDestroy();
    Result receiveOnce();
    Result flush();
    void setRequestHandler(Handler handler);
    void setBindHandler(Handler handler);
    void setBulkObserver(Observer observer);
    void setChainObserver(Observer observer);
    void setReceiveTimeout(int32 milliseconds);
    bool startLoop(int32 kind);
    void stopLoop(int32 kind);
    bool isLoopRunning(int32 kind) const;
    bool joinRequest(Threading::Milliseconds timeout);
    bool joinShutdown(Threading::Milliseconds timeout);

    // The first connection made for the address, or null.
    Client* findConnection(std::string_view address) const;
    // Makes the connection when there is none for the address, then connects it.
    Result connectTo(const Core::String& address);
    bool isConnected(std::string_view address) const;
    bool hasConnection(std::string_view address) const;
    // Closes the connection; kHandled when there is none.
    Result disconnect(std::string_view address);
    // Closes every connected connection; kFailed when any close failed.
    Result disconnectAll();
    // Waits without limit until the connection has disconnected.
    void joinDisconnect(std::string_view address);
    bool removeConnection(std::string_view address);
    void removeAll();
    // False, dropping the callback, when there is no connection for the address.
    bool setResponseCallback(std::string_view address, Handler callback);

    // Sends one request to the address and returns once its answer has been handled (the
    // callback, when given, has run), a receive pass failed or the connection closed. The
    // server is held meanwhile, so that requests arriving for it are handled afterwards,
    // in arrival order; a server whose hold is refused (a reply server) makes the call
    // answer kFailed without sending. A connection made for the call is closed again.
    // Runs receive passes of the shared group on this thread: call it from a handler on
    // the server's receive loop, or while that loop is stopped.
    Result sendAndWait(const Core::String& address, Core::AnyObject request, Handler callback = {});

private:
    ConnectionConfig connectionConfig(const Core::String& address) const;
    static void awaitAnswer(Client& connection);

    std::vector<std::unique_ptr<Client>> connections;
    std::unique_ptr<Server> ownServer;
};

} // namespace Quelmarsh::DTOIPC
