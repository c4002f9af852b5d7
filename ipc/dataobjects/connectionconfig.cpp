/*
 * Maps a connection's settings onto a transport endpoint; poll timeout, loop flags and coder are
 * not carried over.
 */
#include "ipc/dataobjects/connectionconfig.h"

namespace Quelmarsh::IPC
{

EndpointConfig makeEndpointConfig(int32 type, int32 bind, const DTOIPC::ConnectionConfig& connection)
{
    EndpointConfig config;
    config.address = connection.address;
    // Address "a" gives the pair "a" and "a.sec".
    config.secondaryAddress = connection.address + ".sec";
    config.type = type;
    config.bind = bind;
    config.groupId = connection.groupId;
    config.options = connection.options;
    config.requestResendInterval = connection.requestResendInterval;
    return config;
}

} // namespace Quelmarsh::IPC
