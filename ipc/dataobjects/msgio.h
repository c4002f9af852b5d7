#pragma once

#include "core/binarycoder.h"
#include "ipc/dataobjects/remotemessages.h"

namespace Quelmarsh::DTOIPC
{

// The body of a chain response: its value as a typed value, or nothing at all when the
// value is empty. A message that ends where the value would start reads as an empty value.
struct MsgIO
{
    using Input = Core::BinaryCoder;
    using Output = Core::BinaryCoder;

    static bool read(ChainResponse& response, Core::BinaryCoder& coder);
    static bool write(const ChainResponse& response, Core::BinaryCoder& coder);
};

} // namespace Quelmarsh::DTOIPC
