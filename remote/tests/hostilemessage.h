#pragma once

// Received bytes through the data-object reader as the server reads them: the server's
// types registered, the bytes in the endpoint's receive stream, one typed value read.
// Whatever the bytes hold, the read ends without a fault and frees what it built.

#include "core/binarycoder.h"
#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/registertypes.h"
#include "ipc/transport/messagebuffer.h"
#include "remote/remoteinterface.h"

#include <cstddef>

namespace Quelmarsh::Zentrome::Testing
{

inline void readHostileMessage(const uint8* data, std::size_t size)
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
    if (bytes.reserve(size) && bytes.resize(size))
    {
        if (size > 0) bytes.copyIn(0, data, size);
        stream->setPosition(0);
        Core::BinaryCoder input{stream, 0, 0};
        Core::AnyObject value = reader.read(input);
    }
    stream->release();
}

} // namespace Quelmarsh::Zentrome::Testing
