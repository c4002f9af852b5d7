/*
 * Serves memory blocks to modules by passing each request straight to malloc, realloc and free,
 * through one shared object that queryInterface hands out without counting references.
 */
#include "framework/services/fmemoryallocatorimp.h"

#include <cstdlib>

namespace Quelmarsh
{

FMemoryAllocatorImp& FMemoryAllocatorImp::instance()
{
    static FMemoryAllocatorImp allocator;
    return allocator;
}

tresult FMemoryAllocatorImp::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == FUnknown::iid || interfaceId == IMemoryAllocator::iid)
    {
        *object = static_cast<IMemoryAllocator*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

void* FMemoryAllocatorImp::allocate(uint32 size)
{
    return std::malloc(size);
}

void* FMemoryAllocatorImp::reallocate(void* block, uint32 size)
{
    // When memory runs out this returns null, and the old block stays allocated and unchanged.
    return std::realloc(block, size);
}

void FMemoryAllocatorImp::free(void* block)
{
    std::free(block);
}

} // namespace Quelmarsh
