/*
 * Derives the media service's IPC address from the user's full name and fills in the connection
 * settings around it. Server and client configurations pass through the same helper, so address,
 * timeouts and limits stay equal on both sides and only the group id differs.
 */
#include "remote/endpoint.h"

#include "core/fnv1a.h"
#include "system/info/systeminfo.h"

#include <cctype>
#include <charconv>

namespace Quelmarsh::Zentrome
{
namespace
{

Core::String upperHex(uint64 value)
{
    // A 64-bit value needs at most 64 / 4 = 16 hex digits, so the conversion always fits. It
    // writes no terminator, hence the text is built from the range: 171 gives "ab", then "AB".
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    Core::String text(digits, end);
    for (char& digit : text)
        digit = char(std::toupper(static_cast<unsigned char>(digit)));
    return text;
}

DTOIPC::ConnectionConfig serviceConfig(int32 groupId, int64 trailingValue)
{
    DTOIPC::ConnectionConfig config;
    config.address = makeServiceEndpointUrl();
    config.pollTimeout = 1000;
    config.groupId = groupId;
    config.startReceiveLoop = true;
    config.startFlushLoop = false;
    config.reverseDirection = false;
    config.dedicated = false;
    config.coder = nullptr;
    config.options.sendTimeout = -1;
    config.options.receiveTimeout = 0;
    config.options.sendBufferSize = 0x20000;
    config.options.receiveBufferSize = 0x20000;
    config.options.reserved = -1;
    config.options.receiveMaxSize = kLargestAcceptedMessage;
    config.options.sendPriority = 1;
    config.options.receivePriority = 1;
    config.requestResendInterval = 0x7fffffff;
    config.trailingValue = trailingValue;
    return config;
}

} // namespace

Core::String makeIpcEndpointUrl(Core::StringView name, Core::StringView version, Core::StringView key)
{
    Core::String url = "ipc:///tmp/";
    url.append(name.data(), name.size());
    url += '_';
    url.append(version.data(), version.size());
    url += '_';
    // Hashing keeps spaces, slashes and the length of the key out of the socket path.
    url += upperHex(Core::fnv1a64(std::string_view(key.data(), key.size())));
    url += ".ipc";
    return url;
}

Core::String makeServiceEndpointUrl()
{
    // Changing either literal moves server and clients to another socket, so both must be rebuilt
    // together.
    return makeIpcEndpointUrl("varn", "server_1_0_0", System::getSystemInfo().userFullName);
}

DTOIPC::ConnectionConfig makeServerEndpointConfig(int64 trailingValue)
{
    return serviceConfig(kServerEndpointGroupId, trailingValue);
}

DTOIPC::ConnectionConfig makeClientEndpointConfig(int64 trailingValue)
{
    return serviceConfig(kClientEndpointGroupId, trailingValue);
}

} // namespace Quelmarsh::Zentrome
