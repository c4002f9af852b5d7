#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/dataobjects/connectionconfig.h"

namespace Quelmarsh::Zentrome
{

constexpr int32 kServerEndpointGroupId = 2101;
constexpr int32 kClientEndpointGroupId = 2102;

// The largest frame either side takes in. The largest messages of the protocol are the
// result batches (at most 1500 media, a few KiB each in the binary form) and the media
// lists a client sends; 64 MiB holds them many times over. A frame announcing more is
// refused before anything is reserved for it and its connection dropped.
constexpr int32 kLargestAcceptedMessage = 64 << 20;

// "ipc:///tmp/<name>_<version>_<hash>.ipc", the hash being the 64-bit FNV-1a of the key's
// bytes in upper-case hexadecimal without leading zeros. Server and clients compute the
// same address from the same key, so neither has to look it up.
Core::String makeIpcEndpointUrl(Core::StringView name, Core::StringView version, Core::StringView key);

// The media service's address for the user the process runs for (the key is the user's
// full name).
Core::String makeServiceEndpointUrl();

// The configurations the server binds and the client connects with: a reply and a request
// socket at the service's address with a receive loop, 1000 ms group receive passes,
// blocking sends, 128 KiB buffers, frames up to kLargestAcceptedMessage, priority 1
// and no resend. They differ only in the group
// id. The argument becomes the trailing value; the address is computed afresh each call.
DTOIPC::ConnectionConfig makeServerEndpointConfig(int64 trailingValue);
DTOIPC::ConnectionConfig makeClientEndpointConfig(int64 trailingValue);

} // namespace Quelmarsh::Zentrome
