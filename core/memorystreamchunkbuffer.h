#pragma once

#include "base/ftypes.h"
#include "core/memorystream.h"
#include "core/structures/growablevector.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh::Core::Memory
{

// Content in fixed-size chunks: growing appends chunks and re-allocates at most the
// last one when it is short, so what is written never moves. Byte x lives in chunk
// x / S at offset x % S. Every chunk but the last has S bytes; `used` counts the valid
// bytes from a chunk's start. A failed allocation leaves the buffer as it was.
template <class Allocator, std::size_t S>
class ChunkBuffer
{
public:
    static constexpr bool kWritable = true;
    static constexpr std::size_t kChunkSize = S;

    struct Chunk
    {
        uint8* data;
        uint64 used;
        uint64 allocated;
    };

    ChunkBuffer() = default;
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    ~ChunkBuffer() { freeChunksFrom(0); }

    std::size_t size() const { return contentSize; }
    std::size_t capacity() const { return capacityBytes; }
    std::size_t chunkCount() const { return table.count(); }
    const Chunk& chunk(std::size_t index) const { return table[index]; }

    void copyOut(std::size_t offset, void* destination, std::size_t count) const
    {
        auto* out = static_cast<uint8*>(destination);
        while (count != 0)
        {
            const Chunk& c = table[offset / S];
            const std::size_t inChunk = offset % S;
            const std::size_t n = std::min(count, S - inChunk);
            std::memcpy(out, c.data + inChunk, n);
            out += n;
            offset += n;
            count -= n;
        }
    }

    // The range must lie within the capacity.
    void copyIn(std::size_t offset, const void* source, std::size_t count)
    {
        const auto* in = static_cast<const uint8*>(source);
        const std::size_t end = offset + count;
        while (count != 0)
        {
            Chunk& c = table[offset / S];
            const std::size_t inChunk = offset % S;
            const std::size_t n = std::min(count, S - inChunk);
            std::memcpy(c.data + inChunk, in, n);
            c.used = std::max<uint64>(c.used, inChunk + n);
            in += n;
            offset += n;
            count -= n;
        }
        contentSize = std::max(contentSize, end);
    }

    bool resize(std::size_t n)
    {
        if (n < contentSize)
        {
            truncate(n);
            return true;
        }
        if (n == contentSize) return false;
        if (capacityBytes < n && !growCapacity(roundUpToChunk(n))) return false;
        fillZeros(contentSize, n);
        contentSize = n;
        return true;
    }

    // Grows to exactly n bytes when the capacity is smaller.
    bool reserve(std::size_t n) { return capacityBytes >= n || growCapacity(n); }

    void clear()
    {
        for (Chunk& c : table)
            c.used = 0;
        contentSize = 0;
    }

    // The table keeps its allocation. When the block cannot be allocated the content
    // stays here and an empty block is handed over.
    Block take()
    {
        Block block;
        if (table.isEmpty()) return block;
        auto* data = static_cast<uint8*>(Allocator::allocate(capacityBytes));
        if (!data) return block;
        for (const Chunk& c : table)
        {
            std::memcpy(data + block.size, c.data, c.used);
            block.size += c.used;
        }
        block.data = data;
        block.capacity = capacityBytes;
        freeChunksFrom(0);
        table.clear();
        contentSize = 0;
        capacityBytes = 0;
        return block;
    }

    void shrinkToFit()
    {
        if (contentSize < capacityBytes) truncate(contentSize);
    }

private:
    static std::size_t chunksFor(std::size_t n) { return n / S + (n % S != 0); }
    static std::size_t roundUpToChunk(std::size_t n) { return chunksFor(n) * S; }

    // All new memory is allocated before anything changes, so a failure changes nothing.
    bool growCapacity(std::size_t n)
    {
        if (n == 0 || n <= capacityBytes) return false;
        const std::size_t oldCount = table.count();
        const std::size_t newCount = chunksFor(n);
        const std::size_t lastBytes = n - (newCount - 1) * S;

        uint8* replacement = nullptr;
        std::size_t replacementBytes = 0;
        if (oldCount != 0 && table.back().allocated < S)
        {
            replacementBytes = newCount == oldCount ? lastBytes : S;
            replacement = static_cast<uint8*>(Allocator::allocate(replacementBytes));
            if (!replacement) return false;
        }
        if (!table.resize(newCount))
        {
            Allocator::deallocate(replacement);
            return false;
        }
        for (std::size_t i = oldCount; i < newCount; ++i)
        {
            const std::size_t bytes = i + 1 == newCount ? lastBytes : S;
            table[i].data = static_cast<uint8*>(Allocator::allocate(bytes));
            if (!table[i].data)
            {
                freeChunksFrom(oldCount);
                table.resize(oldCount);
                Allocator::deallocate(replacement);
                return false;
            }
            table[i].allocated = bytes;
        }
        if (replacement)
        {
            Chunk& last = table[oldCount - 1];
            std::memcpy(replacement, last.data, last.used);
            Allocator::deallocate(last.data);
            last.data = replacement;
            last.allocated = replacementBytes;
        }
        capacityBytes = n;
        return true;
    }

    // Frees the chunks beyond n bytes and cuts the one that then ends to n % S bytes;
    // when that allocation fails the longer chunk is kept.
    void truncate(std::size_t n)
    {
        const std::size_t keep = chunksFor(n);
        freeChunksFrom(keep);
        table.resize(keep);
        if (const std::size_t rest = n % S; rest != 0)
        {
            Chunk& last = table[keep - 1];
            const std::size_t kept = std::min<std::size_t>(last.used, rest);
            if (last.allocated != rest)
            {
                if (auto* data = static_cast<uint8*>(Allocator::allocate(rest)))
                {
                    std::memcpy(data, last.data, kept);
                    Allocator::deallocate(last.data);
                    last.data = data;
                    last.allocated = rest;
                }
            }
            last.used = kept;
        }
        capacityBytes = keep == 0 ? 0 : (keep - 1) * S + table[keep - 1].allocated;
        contentSize = std::min(contentSize, n);
    }

    void fillZeros(std::size_t from, std::size_t to)
    {
        while (from < to)
        {
            Chunk& c = table[from / S];
            const std::size_t inChunk = from % S;
            const std::size_t n = std::min(to - from, S - inChunk);
            std::memset(c.data + inChunk, 0, n);
            c.used = std::max<uint64>(c.used, inChunk + n);
            from += n;
        }
    }

    void freeChunksFrom(std::size_t first)
    {
        for (std::size_t i = first; i < table.count(); ++i)
        {
            Allocator::deallocate(table[i].data);
            table[i] = Chunk{};
        }
    }

    Structures::vector<Chunk, Allocator> table;
    std::size_t contentSize = 0;
    std::size_t capacityBytes = 0;
};

} // namespace Quelmarsh::Core::Memory
