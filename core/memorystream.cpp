/*
 * Picks the buffer type behind a memory stream and decides who owns the result. Numbered kinds
 * give writable streams in chunks or in one block, wrapped in an adapter that releases the stream
 * when destroyed. Views use the same wrapping with a read-only interface, while a bare read-only
 * stream is returned without an owner, so its caller must release it.
 */
#include "core/memorystream.h"

#include "core/memorystreambase.h"
#include "core/memorystreamblockbuffer.h"
#include "core/memorystreamchunkbuffer.h"
#include "core/memorystreamreadonlybuffer.h"

namespace Quelmarsh::Core
{
namespace
{

template <class Buffer>
std::unique_ptr<IMemoryStream> makeStream()
{
    // The new stream already counts one reference, which the adapter takes over without adding
    // another.
    return std::make_unique<Adapter<Buffer>>(new MemoryStreamBase<Buffer>());
}

template <std::size_t ChunkSize>
using StdChunkBuffer = Memory::ChunkBuffer<StdMallocAllocator, ChunkSize>;
template <int Percent>
using StdBlockBuffer = Memory::BlockBuffer<StdMallocAllocator, Memory::BufferGrow<Percent>>;

} // namespace

std::unique_ptr<IMemoryStream> createMemoryStream(int32 kind)
{
    switch (kind)
    {
    case 1:
        return makeStream<StdChunkBuffer<4096>>();
    case 2:
        return makeStream<StdChunkBuffer<65536>>();
    case 3:
        return makeStream<StdChunkBuffer<1048576>>();
    case 4:
        return makeStream<StdBlockBuffer<200>>();
    case 5:
        return makeStream<StdBlockBuffer<100>>();
    case 6:
        return makeStream<StdBlockBuffer<50>>();
    case 7:
        return makeStream<StdBlockBuffer<25>>();
    default:
        return nullptr;
    }
}

std::unique_ptr<IMemoryStreamView> createMemoryView(const void* data, std::size_t size)
{
    using Buffer = Memory::ReadOnlyBuffer;
    return std::make_unique<InputAdapter<Buffer>>(new MemoryStreamBase<Buffer>(data, size));
}

IBStream* createReadOnlyStream(const void* data, std::size_t size)
{
    return new MemoryStreamBase<Memory::ReadOnlyBuffer>(data, size);
}

} // namespace Quelmarsh::Core
