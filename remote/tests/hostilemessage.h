#pragma once

// Received bytes through the data-object reader as the server reads them: the server's
// types registered, the bytes in the endpoint's receive stream, one typed value read.
// Whatever the bytes hold, the read ends without a fault and frees what it built, and a
// value that was read and is written again reads back. False when it does not.

#include "core/binarycoder.h"
#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/registertypes.h"
#include "ipc/transport/messagebuffer.h"
#include "remote/remoteinterface.h"

#include <cstddef>

namespace Quelmarsh::Zentrome::Testing
{

// The value written as a peer would receive it; false when the write succeeds but its
// bytes do not read.
inline bool readsBackOnceWritten(DTOIPC::DataIO& coder, const Core::AnyObject& value)
{
    auto* written = new NanoMsg::MessageStream();
    Core::BinaryCoder output{written, 0, 0};
    bool readBack = true;
    if (coder.write(value, output))
    {
        written->setPosition(0);
        Core::BinaryCoder input{written, 0, 0};
        readBack = !coder.read(input).isEmpty();
    }
    written->release();
    return readBack;
}

inline bool readHostileMessage(const uint8* data, std::size_t size)
{
    static const bool registered = []
    {
        DTOIPC::registerTypes();
        registerRemoteTypes();
        return true;
    }();
    (void)registered;
    static DTOIPC::DataIO reader; // stateless

    // Filled as the endpoint's delivery fills its receive buffer.
    auto* stream = new NanoMsg::MessageStream();
    NanoMsg::VectorBuffer& bytes = stream->storage();
    bool readBack = true;
    if (bytes.reserve(size) && bytes.resize(size))
    {
        if (size > 0) bytes.copyIn(0, data, size);
        stream->setPosition(0);
        Core::BinaryCoder input{stream, 0, 0};
        const Core::AnyObject value = reader.read(input);
        readBack = value.isEmpty() || readsBackOnceWritten(reader, value);
    }
    stream->release();
    return readBack;
}

} // namespace Quelmarsh::Zentrome::Testing
