#pragma once

#include "core/memorystreambase.h"
#include "core/structures/growablevector.h"

#include <cstddef>
#include <cstring>

namespace Quelmarsh::NanoMsg
{

// The bytes behind an endpoint's send or receive stream: a growable C-heap vector
// of char that the endpoint may also reach directly.
class VectorBuffer
{
public:
    static constexpr bool kWritable = true;

    std::size_t size() const { return bytes.count(); }
    std::size_t capacity() const { return bytes.capacityCount(); }
    const char* data() const { return bytes.data(); }

    void copyOut(std::size_t offset, void* destination, std::size_t count) const
    {
        if (count != 0) std::memcpy(destination, bytes.data() + offset, count);
    }
    void copyIn(std::size_t offset, const void* source, std::size_t count)
    {
        if (count != 0) std::memcpy(bytes.data() + offset, source, count);
    }
    // New bytes are zero; false when the vector cannot grow.
    bool resize(std::size_t count) { return bytes.resize(count); }
    // Room for exactly `count` bytes when there is less.
    bool reserve(std::size_t count) { return bytes.reserve(count); }

private:
    Structures::vector<char> bytes;
};

using MessageStream = Core::MemoryStreamBase<VectorBuffer>;

} // namespace Quelmarsh::NanoMsg
