#pragma once

#include "base/ftypes.h"
#include "core/string.h"

namespace Quelmarsh::IPC
{

// The seven kinds of endpoint; the value is what `type` answers.
enum EndpointType : int32
{
    kPair = 0,      // two pair sockets: one receives, one sends
    kPipe = 1,      // a push socket sends, a pull socket receives
    kRequest = 2,   // one request socket
    kReply = 3,     // one reply socket
    kDedicated = 4, // one pair socket
    kPub = 5,       // one publish socket, send only
    kSub = 6,       // one subscribe socket, receive only, subscribed to everything
};

// Options of an endpoint's sockets, in milliseconds and bytes.
struct SocketOptions
{
    int32 sendTimeout = -1; // -1 waits for ever
    int32 receiveTimeout = -1;
    int32 sendBufferSize = 131072;
    int32 receiveBufferSize = 131072;
    int32 reserved = -1;       // never applied
    int32 receiveMaxSize = -1; // -1: no limit
    int32 sendPriority = 8;
    int32 receivePriority = 8;
};

// What an endpoint is made from. Two-socket endpoints use both addresses: the
// binding side receives on `address` and sends on `secondaryAddress`, the
// connecting side the other way round.
struct EndpointConfig
{
    Core::String address;          // "ipc://" and a path
    Core::String secondaryAddress; // by convention the address followed by ".sec"
    int32 type = kPair;
    int32 bind = 0; // 1 binds, anything else connects
    int32 groupId = 0;
    SocketOptions options;
    int32 requestResendInterval = 2147483647; // request endpoints only
};

} // namespace Quelmarsh::IPC
