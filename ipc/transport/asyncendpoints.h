#pragma once

#include "ipc/transport/asyncendpoint.h"

#include <memory>

namespace Quelmarsh::NanoMsg
{

// The seven endpoint types; the sockets are created in the order given.

// Sends on a pair socket, receives on another.
class AsyncPairEndpoint final : public AsyncEndpoint
{
public:
    int32 type() override { return IPC::kPair; }
    void openSockets() override;
    bool recvRaw(Message& message) override { return receiveFromSocket(message); }
    int32 sendRaw(const Message& message) override { return sendToSocket(message); }
};

// Sends on a push socket, receives on a pull socket.
class AsyncPipeEndpoint final : public AsyncEndpoint
{
public:
    int32 type() override { return IPC::kPipe; }
    void openSockets() override;
    bool recvRaw(Message& message) override { return receiveFromSocket(message); }
    int32 sendRaw(const Message& message) override { return sendToSocket(message); }
};

// One request socket for both directions.
class AsyncRequestEndpoint final : public AsyncEndpoint
{
public:
    int32 type() override { return IPC::kRequest; }
    void openSockets() override;
    bool recvRaw(Message& message) override { return receiveFromSocket(message); }
    int32 sendRaw(const Message& message) override { return sendToSocket(message); }
};

// One reply socket for both directions.
class AsyncReplyEndpoint final : public AsyncEndpoint
{
public:
    int32 type() override { return IPC::kReply; }
    void openSockets() override;
    bool recvRaw(Message& message) override { return receiveFromSocket(message); }
    int32 sendRaw(const Message& message) override { return sendToSocket(message); }
};

// One pair socket for both directions.
class AsyncDedicatedEndpoint final : public AsyncEndpoint
{
public:
    int32 type() override { return IPC::kDedicated; }
    void openSockets() override;
    bool recvRaw(Message& message) override { return receiveFromSocket(message); }
    int32 sendRaw(const Message& message) override { return sendToSocket(message); }
};

// One publish socket; receives nothing.
class AsyncPubEndpoint final : public AsyncEndpoint
{
public:
    int32 type() override { return IPC::kPub; }
    void openSockets() override;
    bool recvRaw(Message&) override { return false; }
    int32 sendRaw(const Message& message) override { return sendToSocket(message); }
};

// One subscribe socket, subscribed to every topic; sends nothing.
class AsyncSubEndpoint final : public AsyncEndpoint
{
public:
    int32 type() override { return IPC::kSub; }
    void openSockets() override;
    bool recvRaw(Message& message) override { return receiveFromSocket(message); }
    int32 sendRaw(const Message&) override { return -1; }
};

// Makes, binds or connects and registers an endpoint of the configured type; null only
// for a type outside 0 to 6.
std::unique_ptr<AsyncEndpoint> openAsyncEndpoint(const IPC::EndpointConfig& config);

} // namespace Quelmarsh::NanoMsg
