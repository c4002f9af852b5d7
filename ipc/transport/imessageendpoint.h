#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class IBStream;
}

namespace Quelmarsh::IPC
{

// Called with every message an endpoint receives, on the thread that received it,
// and asked to flush by flush passes, on the flush loop's thread.
class IMessageReceiver
{
public:
    virtual ~IMessageReceiver() = default;
    // The stream of the endpoint's receive buffer, positioned at 0, holding exactly
    // the message; valid for the call only.
    virtual void onMessage(IBStream* message) = 0;
    // True when something was flushed.
    virtual bool flush() = 0;
};

// Sending one message: fill the stream that beginMessage hands out, then send it.
class IMessageTransport
{
public:
    virtual ~IMessageTransport() = default;
    // Starts a new message and answers the send buffer's stream. With an expected size
    // above 0 the buffer is given room for exactly that much when it has less.
    virtual IBStream* beginMessage(uint32 expectedSize) = 0;
    // Sends the bytes written since beginMessage as one message; true when at least
    // one byte went out. The argument is not used.
    virtual bool send(IBStream* message) = 0;
};

// One end of a local message connection. An endpoint takes no lock: sends run on the
// caller's thread, deliveries on the thread of a receive pass or of a blocking receive.
class IMessageEndpoint : public IMessageTransport
{
public:
    // Not owned; null detaches.
    virtual void setReceiver(IMessageReceiver* receiver) = 0;
    // An EndpointType.
    virtual int32 type() = 0;
    // flush: the receiver's flush result (false without a receiver). Otherwise takes one
    // message, blocking up to the socket's receive time-out, and delivers it; false when
    // nothing was delivered or the endpoint is closed.
    virtual bool receive(bool flush) = 0;
    // Leaves the message system's registry and closes the sockets; once only.
    virtual void close() = 0;
    virtual bool isClosed() = 0;
    virtual int32 groupId() = 0;
    // True when every socket of the endpoint was made and bound or connected; a failed
    // bind (an address in use, a path of another user) leaves an endpoint that answers false.
    virtual bool isAttached() = 0;
};

} // namespace Quelmarsh::IPC
