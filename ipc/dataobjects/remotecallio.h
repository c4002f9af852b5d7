#pragma once

#include "core/binarycoder.h"
#include "ipc/dataobjects/remotemessages.h"

namespace Quelmarsh::DTOIPC
{

// The bodies of a remote call and its response.
//   call:     objectId (8), method (1), argCount (1, at most 3), the arguments as typed values
//   response: text length (4) and bytes, no-value flag (1), the value as a typed value when
//             the flag is 0
// Integers follow the coder's byte order. A read answers false for a malformed body.
struct RemoteCallIO
{
    using Input = Core::BinaryCoder;
    using Output = Core::BinaryCoder;

    static bool readCall(RemoteCall& call, Core::BinaryCoder& coder);
    // False for more than three arguments or an argument that cannot be written.
    static bool writeCall(const RemoteCall& call, Core::BinaryCoder& coder);
    static bool readResponse(RemoteResponse& response, Core::BinaryCoder& coder);
    static bool writeResponse(const RemoteResponse& response, Core::BinaryCoder& coder);

    static bool read(RemoteCall& call, Core::BinaryCoder& coder) { return readCall(call, coder); }
    static bool write(const RemoteCall& call, Core::BinaryCoder& coder) { return writeCall(call, coder); }
    static bool read(RemoteResponse& response, Core::BinaryCoder& coder)
    {
        return readResponse(response, coder);
    }
    static bool write(const RemoteResponse& response, Core::BinaryCoder& coder)
    {
        return writeResponse(response, coder);
    }
};

} // namespace Quelmarsh::DTOIPC
