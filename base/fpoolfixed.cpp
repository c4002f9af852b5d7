#include "base/fpoolfixed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Quelmarsh
{

namespace
{

// A free block or element holds the link to the next one in its first bytes. An
// element size that is no multiple of the pointer size leaves elements unaligned,
// so the link is copied byte-wise.
constexpr int32 kLinkBytes = sizeof(void*);

void* nextOf(const void* node)
{
    void* next;
    std::memcpy(&next, node, sizeof next);
    return next;
}

void setNext(void* node, void* next)
{
    std::memcpy(node, &next, sizeof next);
}

} // namespace

FBlockCache::FBlockCache(int32 maxCached, int32 blockSize)
    : maxCached(maxCached), blockSize(std::max(blockSize, kLinkBytes))
{
}

FBlockCache::~FBlockCache()
{
    while (freeList)
        std::free(std::exchange(freeList, nextOf(freeList)));
}

void* FBlockCache::allocate()
{
    {
        Base::Thread::FGuard guard(lock);
        if (freeList)
        {
            --cachedCount;
            return std::exchange(freeList, nextOf(freeList));
        }
    }
    return std::malloc(static_cast<size_t>(blockSize));
}

void FBlockCache::release(void* block)
{
    if (!block) return;
    {
        Base::Thread::FGuard guard(lock);
        if (cachedCount < maxCached)
        {
            setNext(block, freeList);
            freeList = block;
            ++cachedCount;
            return;
        }
    }
    std::free(block);
}

FChunkAllocator::FChunkAllocator(int32 elementsPerChunk, int32 elementSize)
    : elementsPerChunk(std::max(elementsPerChunk, 1)), elementSize(std::max(elementSize, kLinkBytes))
{
}

FChunkAllocator::~FChunkAllocator()
{
    for (int32 i = 0; i < chunks.total(); ++i)
        std::free(chunks.at(i));
}

void* FChunkAllocator::allocate()
{
    Base::Thread::FGuard guard(lock);
    if (!freeList)
    {
        auto* chunk = static_cast<char8*>(std::malloc(static_cast<size_t>(elementsPerChunk) * elementSize));
        if (!chunk) return nullptr;
        chunks.add(chunk);
        // Linked in address order; the last element ends the list.
        const auto step = static_cast<size_t>(elementSize);
        for (size_t i = 0; i < static_cast<size_t>(elementsPerChunk); ++i)
            setNext(chunk + i * step,
                    i + 1 < static_cast<size_t>(elementsPerChunk) ? chunk + (i + 1) * step : nullptr);
        freeList = chunk;
    }
    return std::exchange(freeList, nextOf(freeList));
}

void FChunkAllocator::release(void* element)
{
    if (!element) return;
    Base::Thread::FGuard guard(lock);
    setNext(element, freeList);
    freeList = element;
}

} // namespace Quelmarsh
