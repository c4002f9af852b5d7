/*
 * Turns a configured type into an endpoint with its nanomsg sockets. openAsyncEndpoint builds the
 * object without sockets and then calls open, which runs the type's openSockets; that stores the
 * ids through setSockets, receive id first, for the raw operations of the base class. An id of -1
 * marks a direction without a socket.
 */
#include "ipc/transport/asyncendpoints.h"

#include "ipc/transport/socketoptions.h"

#include <nanomsg/nn.h>
#include <nanomsg/pair.h>
#include <nanomsg/pipeline.h>
#include <nanomsg/pubsub.h>
#include <nanomsg/reqrep.h>

namespace Quelmarsh::NanoMsg
{

void AsyncPairEndpoint::openSockets()
{
    const int32 send = openSocket(NN_PAIR);
    const int32 receive = openSocket(NN_PAIR);
    setSockets(receive, send);
}

void AsyncPipeEndpoint::openSockets()
{
    const int32 send = openSocket(NN_PUSH);
    const int32 receive = openSocket(NN_PULL);
    setSockets(receive, send);
}

void AsyncRequestEndpoint::openSockets()
{
    const int32 socket = openSocket(NN_REQ);
    // Both roles share one id, so an answer is read from the socket that sent its request.
    setSockets(socket, socket);
}

void AsyncReplyEndpoint::openSockets()
{
    const int32 socket = openSocket(NN_REP);
    setSockets(socket, socket);
}

void AsyncDedicatedEndpoint::openSockets()
{
    const int32 socket = openSocket(NN_PAIR);
    setSockets(socket, socket);
}

void AsyncPubEndpoint::openSockets()
{
    // The receive id of -1 makes collectReadable pass over a publisher.
    setSockets(-1, openSocket(NN_PUB));
}

void AsyncSubEndpoint::openSockets()
{
    const int32 socket = openSocket(NN_SUB);
    setSockets(socket, -1);
    // A subscribe socket takes in nothing until it has a subscription; a prefix of length 0
    // matches every message.
    const int result = nn_setsockopt(socket, NN_SUB, NN_SUB_SUBSCRIBE, "", 0);
    logOptionResult("nanomsg - setSubsribeAllOpt", {result, result < 0 ? nn_errno() : 0});
}

std::unique_ptr<AsyncEndpoint> openAsyncEndpoint(const IPC::EndpointConfig& config)
{
    std::unique_ptr<AsyncEndpoint> endpoint;
    switch (config.type)
    {
    case IPC::kPair:
        endpoint = std::make_unique<AsyncPairEndpoint>();
        break;
    case IPC::kPipe:
        endpoint = std::make_unique<AsyncPipeEndpoint>();
        break;
    case IPC::kRequest:
        endpoint = std::make_unique<AsyncRequestEndpoint>();
        break;
    case IPC::kReply:
        endpoint = std::make_unique<AsyncReplyEndpoint>();
        break;
    case IPC::kDedicated:
        endpoint = std::make_unique<AsyncDedicatedEndpoint>();
        break;
    case IPC::kPub:
        endpoint = std::make_unique<AsyncPubEndpoint>();
        break;
    case IPC::kSub:
        endpoint = std::make_unique<AsyncSubEndpoint>();
        break;
    default:
        return nullptr;
    }
    // openSockets is virtual, so it has to wait until the derived object is complete.
    endpoint->open(config);
    return endpoint;
}

} // namespace Quelmarsh::NanoMsg
