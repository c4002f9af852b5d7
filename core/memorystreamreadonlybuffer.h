#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <cstring>

namespace Quelmarsh::Core::Memory
{

// The caller's memory, read only; never freed here. Null memory reads as empty.
class ReadOnlyBuffer
{
public:
    static constexpr bool kWritable = false;

    ReadOnlyBuffer(const void* data, std::size_t size)
        : data(static_cast<const uint8*>(data)), contentSize(data ? size : 0)
    {
    }

    std::size_t size() const { return contentSize; }
    std::size_t capacity() const { return contentSize; }
    void copyOut(std::size_t offset, void* destination, std::size_t count) const
    {
        if (count != 0) std::memcpy(destination, data + offset, count);
    }

private:
    const uint8* data;
    std::size_t contentSize;
};

} // namespace Quelmarsh::Core::Memory
