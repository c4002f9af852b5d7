#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "ipc/dataobjects/idtoio.h"
#include "ipc/transport/endpointconfig.h"

#include <memory>

namespace Quelmarsh::DTOIPC
{

// How one data-object connection is made, for a client and for a server alike.
struct ConnectionConfig
{
    Core::String address;     // the client connects to it, the server binds it
    int32 pollTimeout = 1000; // ms per receive pass of the group's loop and of a single receive
    int32 groupId = 0;        // the endpoint group the connection joins
    bool startReceiveLoop = false;
    bool startFlushLoop = false;
    bool reverseDirection = false;            // the client binds, the server connects
    bool dedicated = false;                   // one pair socket in place of request and reply
    std::shared_ptr<IDTOIO> coder;            // none: the connection makes its own DataIO
    IPC::SocketOptions options;               // -1, -1, 131072, 131072, -1, -1, 8, 8
    int32 requestResendInterval = 2147483647; // ms; reply sockets carry it unused
    int64 trailingValue = 0; // carried for the configurations' makers; no connection reads it
};

} // namespace Quelmarsh::DTOIPC

namespace Quelmarsh::IPC
{

// The endpoint of a connection: its address, the address followed by ".sec", the given
// type and bind value, and the connection's group id, socket options and resend interval.
EndpointConfig makeEndpointConfig(int32 type, int32 bind, const DTOIPC::ConnectionConfig& connection);

} // namespace Quelmarsh::IPC
