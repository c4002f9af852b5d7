/*
 * Serves memory from large heap blocks in two ways, each allocator under its own lock.
 * FBlockAllocator walks the chunk headers block by block; findInBlock picks, splits or merges a
 * chunk, and addBlockFor supplies a new block when none fits. Its release only clears the used
 * flag, so free space is rejoined during later searches. FObjectAllocator needs no headers,
 * because a slot's index follows from its address. Blocks return to the heap only with their
 * allocator, which ends the life of all pointers handed out.
 */
#include "base/fpoolblock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

namespace
{

// Chunks start at any byte: headers are read and written byte-wise.
struct ChunkHeader
{
    uint32 magic;
    uint32 size;
    uint8 used;
};

ChunkHeader readHeader(const uint8* chunk)
{
    ChunkHeader header{};
    std::memcpy(&header.magic, chunk, 4);
    std::memcpy(&header.size, chunk + 4, 4);
    header.used = chunk[8];
    return header;
}

void writeHeader(uint8* chunk, uint32 size, uint8 used)
{
    const uint32 magic = FBlockAllocator::kMagic;
    std::memcpy(chunk, &magic, 4);
    std::memcpy(chunk + 4, &size, 4);
    chunk[8] = used;
}

void setSize(uint8* chunk, uint32 size)
{
    std::memcpy(chunk + 4, &size, 4);
}

} // namespace

FBlockAllocator::FBlockAllocator(uint32 initialBlockSize) : blockSize(initialBlockSize) {}

FBlockAllocator::~FBlockAllocator()
{
    for (int32 i = 0; i < blocks.total(); ++i)
        std::free(blocks.at(i).memory);
}

void* FBlockAllocator::allocate(uint32 size)
{
    // The upper bound keeps size plus header within int32, the type in which Block stores its
    // size.
    if (size == 0 || size > static_cast<uint32>(INT32_MAX) - kHeaderSize) return nullptr;
    Base::Thread::FGuard guard(lock);
    uint8* chunk = nullptr;
    for (int32 i = 0; i < blocks.total() && !chunk; ++i)
        chunk = findInBlock(blocks.at(i), size);
    if (!chunk) chunk = addBlockFor(size);
    if (!chunk) return nullptr;
    chunk[8] = 1;
    return chunk + kHeaderSize;
}

uint8* FBlockAllocator::findInBlock(const Block& block, uint32 size)
{
    const uint64 blockEnd = static_cast<uint64>(block.size);
    const uint64 needed = static_cast<uint64>(size) + kHeaderSize;
    uint8* remembered = nullptr; // the free chunk just before the current one
    // Comparing position with blockEnd first keeps the unsigned subtraction from wrapping below
    // zero.
    for (uint64 position = 0; position <= blockEnd && blockEnd - position >= needed;)
    {
        uint8* chunk = block.memory + position;
        const ChunkHeader header = readHeader(chunk);
        if (header.size == 0)
        {
            // The bytes behind this chunk stay zero from calloc, so the next header position again
            // reads as size 0.
            writeHeader(chunk, size, 0); // the never-used rest of the block
            return chunk;
        }
        // Without the magic, the size cannot be used to find the next chunk, so the search leaves
        // this block.
        if (header.magic != kMagic) return nullptr;
        if (header.used)
            remembered = nullptr;
        else if (header.size >= size)
        {
            // For size 20, needed is 32: a free chunk of 100 exceeds 64, so it keeps 20 bytes and
            // a new free chunk 32 bytes further on gets 100 - 32 = 68.
            if (header.size > 2 * needed)
            {
                setSize(chunk, size);
                writeHeader(chunk + needed, static_cast<uint32>(header.size - needed), 0);
            }
            return chunk;
        }
        else if (remembered &&
                 static_cast<uint64>(readHeader(remembered).size) + header.size + kHeaderSize >= size)
        {
            // The second header turns into payload, hence the extra 12 bytes: free neighbours of
            // 20 and 30 make 62, enough for a request of 60.
            setSize(remembered, readHeader(remembered).size + header.size + kHeaderSize);
            return remembered;
        }
        else
            remembered = chunk;
        position += kHeaderSize + static_cast<uint64>(header.size);
    }
    return nullptr;
}

uint8* FBlockAllocator::addBlockFor(uint32 size)
{
    // Half a block at least holds the request, and the whole block its header too.
    uint64 grown = blockSize > 0 ? blockSize : size + kHeaderSize;
    // With blockSize 1024 and a request of 600, half is only 512, so one doubling gives 2048. The
    // 64-bit type lets the INT32_MAX test below see the true value.
    while (grown / 2 < size || grown < static_cast<uint64>(size) + kHeaderSize)
        grown *= 2;
    if (grown > static_cast<uint64>(INT32_MAX)) return nullptr;
    // The memory must be zeroed: findInBlock recognises the unused rest by a header size of 0.
    auto* memory = static_cast<uint8*>(std::calloc(1, grown));
    if (!memory) return nullptr;
    blockSize = static_cast<uint32>(grown);
    blocks.add(Block{static_cast<int32>(grown), memory});
    writeHeader(memory, size, 0);
    return memory;
}

void FBlockAllocator::release(void* payload)
{
    if (!payload) return;
    Base::Thread::FGuard guard(lock);
    uint8* chunk = static_cast<uint8*>(payload) - kHeaderSize;
    if (readHeader(chunk).magic == kMagic) chunk[8] = 0;
}

struct FObjectAllocator::FObjectBlock
{
    // In the initializers elementSize means the parameter, so memory can be sized although the
    // member of that name is set after it.
    explicit FObjectBlock(uint16 elementSize)
        : memory(static_cast<uint8*>(std::malloc(static_cast<size_t>(elementSize) * kSlotsPerBlock))),
          elementSize(elementSize)
    {
    }
    ~FObjectBlock() { std::free(memory); }
    FObjectBlock(const FObjectBlock&) = delete;
    FObjectBlock& operator=(const FObjectBlock&) = delete;

    bool hasRoom() const { return freeCount > 0 || nextFresh < kSlotsPerBlock; }
    bool holds(const uint8* element) const
    {
        return memory && element >= memory &&
               element < memory + static_cast<size_t>(elementSize) * kSlotsPerBlock;
    }

    uint16 freeSlots[kSlotsPerBlock] = {};
    uint8* const memory;
    uint16 freeCount = 0;
    uint16 nextFresh = 0;
    const uint16 elementSize;
};

FObjectAllocator::FObjectAllocator(uint16 elementSize) : elementSize(elementSize)
{
    blocks.add(new FObjectBlock(elementSize));
}

FObjectAllocator::~FObjectAllocator()
{
    for (int32 i = 0; i < blocks.total(); ++i)
        delete blocks.at(i);
}

void* FObjectAllocator::allocate()
{
    Base::Thread::FGuard guard(lock);
    FObjectBlock* block = nullptr;
    for (int32 i = 0; i < blocks.total() && !block; ++i)
        if (blocks.at(i)->hasRoom()) block = blocks.at(i);
    if (!block)
    {
        block = new FObjectBlock(elementSize);
        blocks.add(block);
    }
    if (!block->memory) return nullptr;
    // A slot's offset is its index times the element size, which release reverses: with 24-byte
    // elements slot 3 lies at 72, and 72 / 24 gives 3.
    const uint16 slot = block->freeCount > 0 ? block->freeSlots[--block->freeCount] : block->nextFresh++;
    return block->memory + static_cast<size_t>(elementSize) * slot;
}

void FObjectAllocator::release(void* element)
{
    auto* address = static_cast<uint8*>(element);
    Base::Thread::FGuard guard(lock);
    for (int32 i = 0; i < blocks.total(); ++i)
    {
        FObjectBlock* block = blocks.at(i);
        // A full stack means a slot was released twice: ignored rather than overrun.
        if (block->holds(address) && block->freeCount < kSlotsPerBlock)
            block->freeSlots[block->freeCount++] =
                static_cast<uint16>((address - block->memory) / elementSize);
    }
}

} // namespace Quelmarsh
