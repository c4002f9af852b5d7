#pragma once

#include "core/memorystream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Quelmarsh::Core::Memory
{

// Geometric growth by a percentage with a floor.
template <int Percent, std::size_t Minimum = 32>
struct BufferGrow
{
    static std::size_t grownCapacity(std::size_t capacity, std::size_t needed)
    {
        if (needed < Minimum) return Minimum;
        const double grown = double(capacity) + double(capacity) * Percent / 100.0;
        if (grown <= double(needed) || grown >= double(std::numeric_limits<std::size_t>::max()))
            return needed;
        return std::max(needed, std::size_t(grown));
    }
};

// Content in one block that is re-allocated, never resized in place. A failed
// allocation leaves the buffer as it was.
template <class Allocator, class Growth>
class BlockBuffer
{
public:
    static constexpr bool kWritable = true;

    BlockBuffer() = default;
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    ~BlockBuffer() { Allocator::deallocate(data); }

    std::size_t size() const { return contentSize; }
    std::size_t capacity() const { return capacityBytes; }

    void copyOut(std::size_t offset, void* destination, std::size_t count) const
    {
        if (count != 0) std::memcpy(destination, data + offset, count);
    }
    // The range must lie within the size.
    void copyIn(std::size_t offset, const void* source, std::size_t count)
    {
        if (count != 0) std::memcpy(data + offset, source, count);
    }

    bool resize(std::size_t n)
    {
        if (n < contentSize)
        {
            reallocate(n); // when that fails the longer block is kept
            contentSize = n;
            return true;
        }
        if (n == contentSize) return false;
        if (capacityBytes < n && !reallocate(Growth::grownCapacity(capacityBytes, n))) return false;
        std::memset(data + contentSize, 0, n - contentSize);
        contentSize = n;
        return true;
    }

    bool reserve(std::size_t n) { return capacityBytes >= n || reallocate(n); }

    void clear() { contentSize = 0; }

    Block take()
    {
        Block block{data, contentSize, capacityBytes};
        data = nullptr;
        contentSize = 0;
        capacityBytes = 0;
        return block;
    }

    void shrinkToFit()
    {
        if (contentSize < capacityBytes) reallocate(contentSize);
    }

private:
    // To exactly `bytes`, keeping the content that fits; 0 frees the block.
    bool reallocate(std::size_t bytes)
    {
        uint8* fresh = nullptr;
        if (bytes != 0)
        {
            fresh = static_cast<uint8*>(Allocator::allocate(bytes));
            if (!fresh) return false;
            if (data) std::memcpy(fresh, data, std::min(contentSize, bytes));
        }
        Allocator::deallocate(data);
        data = fresh;
        capacityBytes = bytes;
        return true;
    }

    uint8* data = nullptr;
    std::size_t contentSize = 0;
    std::size_t capacityBytes = 0;
};

} // namespace Quelmarsh::Core::Memory
