#pragma once

#include "base/flock.h"
#include "base/tarray.h"

namespace Quelmarsh
{

// Variable-size pieces inside blocks that only grow. Each piece is a chunk: a 12-byte
// header (magic 0x40834779, payload size, used flag, 3 reserved bytes) and its payload.
// A header with size 0 marks the never-used rest of a block. Freed chunks are reused,
// split and merged with free neighbours by later allocations. Thread-safe.
class FBlockAllocator
{
public:
    static constexpr uint32 kMagic = 0x40834779;
    static constexpr uint32 kHeaderSize = 12;

    struct Block
    {
        int32 size = 0;
        uint8* memory = nullptr;
        bool operator==(const Block& other) const { return memory == other.memory; }
    };

    explicit FBlockAllocator(uint32 initialBlockSize);
    ~FBlockAllocator();
    FBlockAllocator(const FBlockAllocator&) = delete;
    FBlockAllocator& operator=(const FBlockAllocator&) = delete;

    // Null for 0 bytes and for sizes no block can hold.
    void* allocate(uint32 size);
    // Marks the chunk free; null and pointers without the magic before them are ignored.
    void release(void* payload);

    // The size the next new block gets.
    uint32 getBlockSize() const { return blockSize; }

private:
    uint8* findInBlock(const Block& block, uint32 size);
    uint8* addBlockFor(uint32 size);

    TArray<Block> blocks{10};
    uint32 blockSize;
    Base::Thread::FLock lock{"FLock"};
};

// Fixed-size slots in blocks of 65535 slots; freed slots are handed out again first.
// Thread-safe.
class FObjectAllocator
{
public:
    static constexpr uint32 kSlotsPerBlock = 65535;

    explicit FObjectAllocator(uint16 elementSize);
    ~FObjectAllocator();
    FObjectAllocator(const FObjectAllocator&) = delete;
    FObjectAllocator& operator=(const FObjectAllocator&) = delete;

    void* allocate();
    void release(void* element);

private:
    struct FObjectBlock;

    Base::Thread::FLock lock{"FLock"};
    const uint16 elementSize;
    TArray<FObjectBlock*> blocks{10};
};

} // namespace Quelmarsh
