#include "ipc/transport/asyncendpoint.h"

#include "framework/services/logentry.h"
#include "ipc/transport/endpointregistry.h"
#include "ipc/transport/libraryterm.h"
#include "ipc/transport/lingeringsockets.h"
#include "ipc/transport/platform/socketfiles.h"
#include "ipc/transport/socketoptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

namespace Quelmarsh::NanoMsg
{

namespace
{

std::atomic<int32> retryLimit{AsyncEndpoint::kDefaultSendRetryLimit};

enum class Attach
{
    kBind,
    kConnect,
};

// nn_bind or nn_connect, logged. A path that belongs to another user is refused as
// if the library had refused it; a socket of this process lingering on the path is
// closed before a bind; a file this bind created is made owner-only.
int32 attachSocket(int32 socket, const Core::String& address, Attach how)
{
    const std::string path = Platform::socketPathOf(address);
    int32 result = -1;
    int error = EACCES;
    if (!Platform::ownedByAnotherUser(path))
    {
        if (how == Attach::kBind) LingeringSockets::instance().release(path);
        result =
            how == Attach::kBind ? nn_bind(socket, address.c_str()) : nn_connect(socket, address.c_str());
        error = result < 0 ? nn_errno() : 0;
        if (result >= 0 && how == Attach::kBind) Platform::restrictToOwner(path);
    }
    if (how == Attach::kBind)
    {
        logGlobalPrintf("nanomsg - bindEndpoint (socketId: %d address: %s)\n", socket, address.c_str());
        if (result < 0) logGlobalPrintf("nanomsg - failed to bind endpoint: %s \n", nn_strerror(error));
    }
    else
    {
        logGlobalPrintf("nanomsg - connectEndpoint (socketId: %d address: %s)\n", socket, address.c_str());
        if (result < 0) logGlobalPrintf("nanomsg - failed to connect endpoint: %s \n", nn_strerror(error));
    }
    return result;
}

// A send socket is told to linger a second (which nanomsg ignores: LingeringSockets
// carries it out) and waits at most 200 ms while it is bound or connected; the
// configured options come afterwards.
void configureSocketSend(int32 socket)
{
    const OptionResult linger =
        setSocketOption(socket, NN_SOL_SOCKET, NN_LINGER, LingeringSockets::kDefaultLinger);
    const OptionResult timeout = setSocketOption(socket, NN_SOL_SOCKET, NN_SNDTIMEO, 200);
    logOptionResult("nanomsg - configureSocketSend", linger);
    logOptionResult("nanomsg - configureSocketSend", timeout);
}

} // namespace

void AsyncEndpoint::setSendRetryLimit(int32 milliseconds)
{
    retryLimit.store(milliseconds, std::memory_order_relaxed);
}

int32 AsyncEndpoint::sendRetryLimit()
{
    return retryLimit.load(std::memory_order_relaxed);
}

AsyncEndpoint::AsyncEndpoint() : sendBuffer(new MessageStream()), receiveBuffer(new MessageStream())
{
    LingeringSockets::instance(); // made before anything that may close this endpoint at exit
}

AsyncEndpoint::~AsyncEndpoint()
{
    close();
    sendBuffer->release();
    receiveBuffer->release();
}

int32 AsyncEndpoint::openSocket(int protocol)
{
    const int32 socket = nn_socket(AF_SP, protocol);
    logGlobalPrintf("nanomsg - openSocket (type: %d) nn_socket [ret: %d]\n", protocol, socket);
    if (socket < 0)
    {
        socketFailed = true;
        logGlobalPrintf("nanomsg - failed to openSocket: %s \n", nn_strerror(nn_errno()));
    }
    return socket;
}

void AsyncEndpoint::setSockets(int32 receive, int32 send)
{
    receiveSocketId.store(receive, std::memory_order_release);
    sendSocketId.store(send, std::memory_order_release);
}

void AsyncEndpoint::open(const IPC::EndpointConfig& configuration)
{
    config = configuration;
    openSockets();
    requestSocket = type() == IPC::kRequest;
    group = config.groupId;
    bindFlag = config.bind;
    receiveTimeout = config.options.receiveTimeout;
    attachSockets();
    EndpointRegistry::instance().add(this);
    applyReceiveOptions(config.options);
    applySendOptions(config);
    attached.store(!socketFailed && !attachFailed, std::memory_order_release);
}

void AsyncEndpoint::attachSockets()
{
    if (bindFlag == 1)
        bindEndpoint(config);
    else
        connectEndpoint(config);
}

// nanomsg's request socket drops an answer whose request was replaced by a newer one,
// but keeps a reference to the bytes it freed and frees them a second time when the
// socket closes. A fresh socket for every request that replaces an unanswered one keeps
// such answers away from any socket: the old socket closes before its answer can come
// (a closing socket takes no more messages in), and the new one only ever gets answers
// to its own request.
bool AsyncEndpoint::replaceRequestSocket()
{
    if (isClosed()) return false;
    const int32 old = sendSocket();
    if (old == -1) return false;
    const int32 oldEndpoint = sendEndpointId;
    const bool binds = bindFlag == 1;
    if (binds)
    {
        // The new socket binds the same address, so the old one goes first; passes skip
        // the endpoint meanwhile.
        setSockets(-1, -1);
        closeSocketNow(old, oldEndpoint);
    }
    openSockets();
    attachSockets();
    IPC::SocketOptions options = config.options;
    options.receiveTimeout = receiveTimeout; // as set since the open
    applyReceiveOptions(options);
    applySendOptions(config);
    if (!binds) closeSocketNow(old, oldEndpoint);
    answeredRequests.store(startedRequests.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return sendSocket() != -1;
}

void AsyncEndpoint::bindEndpoint(const IPC::EndpointConfig& config)
{
    const int32 receiveSocketNow = receiveSocket();
    const int32 sendSocketNow = sendSocket();
    if (receiveSocketNow != -1)
        receiveEndpointId = attachSocket(receiveSocketNow, config.address, Attach::kBind);
    if (sendSocketNow != -1)
    {
        configureSocketSend(sendSocketNow);
        const Core::String& sendAddress = receiveSocketNow != -1 ? config.secondaryAddress : config.address;
        if (sendSocketNow == receiveSocketNow)
            sendEndpointId = receiveEndpointId;
        else
            sendEndpointId = attachSocket(sendSocketNow, sendAddress, Attach::kBind);
        sendBoundPath =
            Platform::socketPathOf(sendSocketNow == receiveSocketNow ? config.address : sendAddress);
    }
    noteAttachments(receiveSocketNow, sendSocketNow);
}

void AsyncEndpoint::connectEndpoint(const IPC::EndpointConfig& config)
{
    const int32 receiveSocketNow = receiveSocket();
    const int32 sendSocketNow = sendSocket();
    if (sendSocketNow != -1)
    {
        configureSocketSend(sendSocketNow);
        sendEndpointId = attachSocket(sendSocketNow, config.address, Attach::kConnect);
    }
    if (receiveSocketNow != -1)
    {
        if (receiveSocketNow == sendSocketNow)
            receiveEndpointId = sendEndpointId;
        else
            receiveEndpointId =
                attachSocket(receiveSocketNow, sendSocketNow != -1 ? config.secondaryAddress : config.address,
                             Attach::kConnect);
    }
    noteAttachments(receiveSocketNow, sendSocketNow);
}

void AsyncEndpoint::noteAttachments(int32 receiveSocketNow, int32 sendSocketNow)
{
    if ((receiveSocketNow != -1 && receiveEndpointId < 0) || (sendSocketNow != -1 && sendEndpointId < 0))
        attachFailed = true;
}

void AsyncEndpoint::applyReceiveOptions(const IPC::SocketOptions& options)
{
    const int32 socket = receiveSocket();
    if (socket == -1) return;
    const OptionResult results[] = {
        setSocketOption(socket, NN_SOL_SOCKET, NN_RCVTIMEO, options.receiveTimeout),
        setSocketOption(socket, NN_SOL_SOCKET, NN_RCVPRIO, options.receivePriority),
        setSocketOption(socket, NN_SOL_SOCKET, NN_RCVBUF, options.receiveBufferSize),
        setSocketOption(socket, NN_SOL_SOCKET, NN_RCVMAXSIZE, options.receiveMaxSize),
    };
    for (const OptionResult& result : results)
        logOptionResult("nanomsg - setReceiveOpt", result);
}

void AsyncEndpoint::applySendOptions(const IPC::EndpointConfig& config)
{
    const int32 socket = sendSocket();
    if (socket == -1) return;
    const OptionResult results[] = {
        setSocketOption(socket, NN_SOL_SOCKET, NN_SNDTIMEO, config.options.sendTimeout),
        setSocketOption(socket, NN_SOL_SOCKET, NN_SNDPRIO, config.options.sendPriority),
        setSocketOption(socket, NN_SOL_SOCKET, NN_SNDBUF, config.options.sendBufferSize),
    };
    for (const OptionResult& result : results)
        logOptionResult("nanomsg - setSendOpt", result);
    if (type() == IPC::kRequest)
        logOptionResult("nanomsg - setResendOpt",
                        setSocketOption(socket, NN_REQ, NN_REQ_RESEND_IVL, config.requestResendInterval));
}

bool AsyncEndpoint::setReceiveTimeoutOpt(int32 milliseconds)
{
    if (milliseconds == receiveTimeout) return false;
    receiveTimeout = milliseconds;
    const int32 socket = receiveSocket();
    if (socket != -1)
        logOptionResult("nanomsg - setReceiveTimeoutOpt",
                        setSocketOption(socket, NN_SOL_SOCKET, NN_RCVTIMEO, milliseconds));
    return true;
}

IBStream* AsyncEndpoint::beginMessage(uint32 expectedSize)
{
    sendBuffer->setPosition(0);
    if (expectedSize > 0 && sendBuffer->storage().capacity() < expectedSize)
        sendBuffer->storage().reserve(expectedSize); // when that fails the stream still grows as written
    return sendBuffer;
}

bool AsyncEndpoint::send(IBStream*)
{
    if (sendSocket() == -1) return false; // a receive-only or closed endpoint
    const VectorBuffer& bytes = sendBuffer->storage();
    const std::size_t length = sendBuffer->tellPosition();
    const Message message{length == 0 ? nullptr : const_cast<char*>(bytes.data()), length};

    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(sendRetryLimit());
    uint64 request = 0;
    if (requestSocket)
    {
        // Counted before it goes out: its answer may be taken on another thread before
        // the send returns.
        std::lock_guard lock(socketMutex);
        if (awaitingAnswer() && !replaceRequestSocket()) return false;
        request = startedRequests.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    int32 result = sendRaw(message);
    while (result < 0)
    {
        const int error = nn_errno();
        if (error != ETIMEDOUT && error != EAGAIN) break;
        if (isClosed() || libraryTerminated() || Clock::now() >= giveUp) break;
        result = sendRaw(message);
    }
    if (result >= 0)
    {
        sentAny.store(true, std::memory_order_release);
    }
    else if (requestSocket)
    {
        // Nothing went out, so nothing waits for an answer on this socket.
        std::lock_guard lock(socketMutex);
        answeredRequests.store(std::max(answeredRequests.load(std::memory_order_relaxed), request),
                               std::memory_order_relaxed);
    }
    return result > 0;
}

void AsyncEndpoint::setReceiver(IPC::IMessageReceiver* newReceiver)
{
    receiver.store(newReceiver, std::memory_order_release);
}

bool AsyncEndpoint::receive(bool flush)
{
    if (flush)
    {
        IPC::IMessageReceiver* current = receiver.load(std::memory_order_acquire);
        return current && current->flush();
    }
    if (!enterReceive()) return false;
    Message message;
    const bool received = recvRaw(message);
    leaveReceive();
    if (!received) return false;
    deliver(message);
    return true;
}

bool AsyncEndpoint::enterReceive()
{
    // Paired with close: either close sees this receive waiting or the receive sees the
    // endpoint closed.
    waitingReceives.fetch_add(1, std::memory_order_seq_cst);
    if (!closed.load(std::memory_order_seq_cst)) return true;
    leaveReceive();
    return false;
}

void AsyncEndpoint::leaveReceive()
{
    waitingReceives.fetch_sub(1, std::memory_order_seq_cst);
}

void AsyncEndpoint::deliver(Message& message)
{
    VectorBuffer& bytes = receiveBuffer->storage();
    receiveBuffer->setPosition(0);
    // The buffer holds exactly this message, however long the one before was.
    const bool fits = message.size <= std::size_t(std::numeric_limits<int32>::max()) &&
                      bytes.reserve(message.size) && bytes.resize(message.size);
    if (fits) bytes.copyIn(0, message.data, message.size);
    nn_freemsg(message.data);
    message = {};
    receiveBuffer->setPosition(0);
    if (!fits) return; // no room for it: dropped
    if (IPC::IMessageReceiver* current = receiver.load(std::memory_order_acquire))
        current->onMessage(receiveBuffer);
}

bool AsyncEndpoint::receiveFromSocket(Message& message)
{
    void* data = nullptr;
    const int32 socket = receiveSocket();
    const int received = nn_recv(socket, &data, NN_MSG, 0);
    if (received < 0) return false;
    if (requestSocket) noteAnswer(socket);
    if (received == 0)
    {
        nn_freemsg(data);
        return false;
    }
    message = {data, std::size_t(received)};
    return true;
}

int32 AsyncEndpoint::sendToSocket(const Message& message)
{
    return nn_send(sendSocket(), message.data, message.size, 0);
}

void AsyncEndpoint::close()
{
    if (closed.exchange(true, std::memory_order_seq_cst)) return;
    EndpointRegistry::instance().remove(this);
    std::unique_lock lock(socketMutex); // a replacement under way finishes first
    const int32 send = sendSocketId.exchange(-1, std::memory_order_acq_rel);
    const int32 receive = receiveSocketId.exchange(-1, std::memory_order_acq_rel);
    lock.unlock();
    const bool receiveWaiting = waitingReceives.load(std::memory_order_seq_cst) > 0;
    if (send != -1)
    {
        const bool onItsWay =
            sentAny.load(std::memory_order_acquire) && (!requestSocket || awaitingAnswer());
        if (onItsWay && !(send == receive && receiveWaiting))
            LingeringSockets::instance().hold(send, sendEndpointId, sendBoundPath);
        else
            closeSocketNow(send, sendEndpointId);
    }
    if (receive != -1 && receive != send) closeSocketNow(receive, receiveEndpointId);
}

bool AsyncEndpoint::awaitingAnswer() const
{
    return startedRequests.load(std::memory_order_acquire) > answeredRequests.load(std::memory_order_acquire);
}

// A request socket carries at most one unanswered request: a new one while one waits
// goes out on a fresh socket. An answer taken from the current socket therefore answers
// every request counted so far; one taken from a socket replaced meanwhile answers a
// request that the replacement already gave up.
void AsyncEndpoint::noteAnswer(int32 socket)
{
    std::lock_guard lock(socketMutex);
    if (socket == receiveSocket())
        answeredRequests.store(startedRequests.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

bool AsyncEndpoint::isAttached()
{
    return attached.load(std::memory_order_acquire);
}

bool AsyncEndpoint::isClosed()
{
    return closed.load(std::memory_order_acquire);
}

int32 AsyncEndpoint::groupId()
{
    return group;
}

} // namespace Quelmarsh::NanoMsg
