#pragma once

#include "framework/services/hostinterfaces.h"

namespace Quelmarsh
{

// The host's allocator for blocks shared with modules: the C library's malloc
// family, so a block may be resized and freed by any of the three. One stateless
// object for the whole run, usable from any thread, not reference counted.
class FMemoryAllocatorImp final : public IMemoryAllocator
{
public:
    static FMemoryAllocatorImp& instance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    void* allocate(uint32 size) override;
    void* reallocate(void* block, uint32 size) override;
    void free(void* block) override;

private:
    FMemoryAllocatorImp() = default;
    ~FMemoryAllocatorImp() = default;
};

} // namespace Quelmarsh
