#pragma once

#include "base/flock.h"
#include "base/tarray.h"

namespace Quelmarsh
{

// Keeps up to a maximum of freed heap blocks of one size for reuse. Thread-safe.
class FBlockCache
{
public:
    FBlockCache(int32 maxCached, int32 blockSize);
    ~FBlockCache();
    FBlockCache(const FBlockCache&) = delete;
    FBlockCache& operator=(const FBlockCache&) = delete;

    void* allocate();
    void release(void* block);

private:
    const int32 maxCached;
    const int32 blockSize;
    int32 cachedCount = 0;
    void* freeList = nullptr; // linked through the first bytes of each cached block
    Base::Thread::FLock lock{"FLock"};
};

// Fixed-size elements carved from chunks that return to the heap only when the
// allocator is destroyed. Thread-safe.
class FChunkAllocator
{
public:
    FChunkAllocator(int32 elementsPerChunk, int32 elementSize);
    ~FChunkAllocator();
    FChunkAllocator(const FChunkAllocator&) = delete;
    FChunkAllocator& operator=(const FChunkAllocator&) = delete;

    void* allocate();
    void release(void* element);

private:
    const int32 elementsPerChunk;
    const int32 elementSize;
    void* freeList = nullptr; // linked through the first bytes of each free element
    TArray<void*> chunks{10};
    Base::Thread::FLock lock{"FLock"};
};

} // namespace Quelmarsh
