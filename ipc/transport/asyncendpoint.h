#pragma once

#include "ipc/transport/endpointconfig.h"
#include "ipc/transport/imessageendpoint.h"
#include "ipc/transport/messagebuffer.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace Quelmarsh::NanoMsg
{

// One message: for a received one the bytes belong to the socket library until freed.
struct Message
{
    void* data = nullptr;
    std::size_t size = 0;
};

// An endpoint over nanomsg sockets. The type classes create the sockets and supply
// the raw receive and send; this class binds or connects them, applies the options,
// registers the endpoint with its group and sends, delivers and closes.
//
// Every socket operation is logged through logGlobalPrintf; failures are only logged,
// and an endpoint whose sockets failed is still made and registered.
//
// Socket files: a binding endpoint makes each file it creates readable and writable by
// its owner only, and binding or connecting refuses a path that belongs to another
// user (logged as a failed bind or connect).
//
// Closing loses nothing that was sent: a send socket that sent a message lingers (see
// LingeringSockets) so that its peers can still take it, and a bind on the address of
// a lingering socket ends that linger first. A request socket whose last request was
// answered has nothing on its way and closes at once; so does a socket that a receive
// is waiting on, since nothing else wakes that receive.
//
// A request sent while the one before is still unanswered goes out on a fresh request
// socket, and the old socket closes at once: a late answer to the old request must never
// reach the socket that carries the new one (see replaceRequestSocket).
class AsyncEndpoint : public IPC::IMessageEndpoint
{
public:
    // How long send goes on retrying a send that timed out; tests may lower it.
    static constexpr int32 kDefaultSendRetryLimit = 60000;
    static void setSendRetryLimit(int32 milliseconds);
    static int32 sendRetryLimit();

    // Closes the endpoint when nobody did, so that its sockets and addresses are freed.
    ~AsyncEndpoint() override;
    AsyncEndpoint(const AsyncEndpoint&) = delete;
    AsyncEndpoint& operator=(const AsyncEndpoint&) = delete;

    IBStream* beginMessage(uint32 expectedSize) override;
    // Retries at once after a time-out or a would-block, as long as the endpoint is
    // open, the library is not terminated and the retry limit has not passed.
    bool send(IBStream* message) override;
    void setReceiver(IPC::IMessageReceiver* receiver) override;
    bool receive(bool flush) override;
    void close() override;
    bool isClosed() override;
    int32 groupId() override;
    // Set by open; an endpoint whose socket or bind or connect failed stays unattached.
    bool isAttached() override;

    // Creates the type's sockets, logging each.
    virtual void openSockets() = 0;
    // Takes one message from the receive socket, waiting up to its time-out; true for
    // a message of at least one byte, which the caller hands to deliver.
    virtual bool recvRaw(Message& message) = 0;
    // Bytes sent, or -1.
    virtual int32 sendRaw(const Message& message) = 0;

    // Opens the sockets, binds or connects them, registers the endpoint and applies the
    // options of the configuration.
    void open(const IPC::EndpointConfig& config);

    // Copies a message that recvRaw took into the receive buffer, frees it and calls the
    // receiver on this thread. Without a receiver the message is dropped.
    void deliver(Message& message);

    // Brackets every wait on the receive socket, so that close knows to wake it; false,
    // entering nothing, once the endpoint is closed.
    bool enterReceive();
    void leaveReceive();

    // Sets the receive socket's time-out; false when it is already that value.
    bool setReceiveTimeoutOpt(int32 milliseconds);

    int32 receiveSocket() const { return receiveSocketId.load(std::memory_order_acquire); }
    int32 sendSocket() const { return sendSocketId.load(std::memory_order_acquire); }

protected:
    AsyncEndpoint();

    // nn_socket with the protocol, logged; -1, remembered as a failure, when it fails.
    int32 openSocket(int protocol);
    void setSockets(int32 receive, int32 send);

    // The raw operations of every type that has the socket.
    bool receiveFromSocket(Message& message);
    int32 sendToSocket(const Message& message);

private:
    void attachSockets();
    // Opens, attaches and configures a new request socket in place of the current one,
    // closes that one and gives up its request; false when the endpoint is closed or has
    // no socket now. The caller holds socketMutex.
    bool replaceRequestSocket();
    // A request went out that is not known to be answered.
    bool awaitingAnswer() const;
    // Counts an answer taken from the socket.
    void noteAnswer(int32 socket);
    void bindEndpoint(const IPC::EndpointConfig& config);
    void connectEndpoint(const IPC::EndpointConfig& config);
    // Marks the endpoint unattached when a socket it has was not bound or connected.
    void noteAttachments(int32 receiveSocketNow, int32 sendSocketNow);
    void applyReceiveOptions(const IPC::SocketOptions& options);
    void applySendOptions(const IPC::EndpointConfig& config);

    IPC::EndpointConfig config; // what the sockets were made from, for a replacement
    std::mutex socketMutex;     // a replacement and close take turns on the socket ids
    std::atomic<int32> receiveSocketId{-1};
    std::atomic<int32> sendSocketId{-1};
    int32 group = 0;
    int32 bindFlag = 0;
    int32 receiveTimeout = -1;
    int32 receiveEndpointId = -1;
    int32 sendEndpointId = -1;
    std::string sendBoundPath; // the socket file the send socket is bound to
    std::atomic<bool> closed{false};
    std::atomic<bool> sentAny{false};
    bool requestSocket = false; // every send is answered, so an answer proves delivery
    // Requests sent or being sent, and how many of them are answered or given up;
    // changed under socketMutex.
    std::atomic<uint64> startedRequests{0};
    std::atomic<uint64> answeredRequests{0};
    std::atomic<int32> waitingReceives{0};
    bool socketFailed = false;
    bool attachFailed = false;
    std::atomic<bool> attached{false};
    std::atomic<IPC::IMessageReceiver*> receiver{nullptr};
    MessageStream* sendBuffer;
    MessageStream* receiveBuffer;
};

} // namespace Quelmarsh::NanoMsg
