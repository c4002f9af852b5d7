/*
 * Allocates extra heap space, moves the result up to an aligned address and lets alignedFree
 * recover the original pointer from beside it.
 */
#include "base/fallocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

namespace
{
// The heap address sits in the bytes just before the aligned result.
constexpr size_t kAddressBytes = sizeof(void*);
} // namespace

void* alignedMalloc(size_t size, uint32 alignment)
{
    if (alignment < 2 || alignment % 2 != 0) throw "alignedMalloc called with wrong alignment parameter";
    // Keeps the sum passed to malloc from wrapping to a small block.
    if (size > SIZE_MAX - alignment - kAddressBytes) throw "Not enough memory!";
    void* raw = std::malloc(size + alignment + kAddressBytes);
    if (!raw) throw "Not enough memory!";
    // With 8-byte pointers, raw 0x1010 and alignment 16 give 0x1028, masked to 0x1020; the heap
    // address goes to 0x1018.
    const uintptr_t result = (reinterpret_cast<uintptr_t>(raw) + alignment + kAddressBytes) &
                             ~static_cast<uintptr_t>(alignment - 1);
    std::memcpy(reinterpret_cast<void*>(result - kAddressBytes), &raw, kAddressBytes);
    return reinterpret_cast<void*>(result);
}

bool alignedFree(void* memory)
{
    if (!memory) return true;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(memory) - kAddressBytes, kAddressBytes);
    std::free(raw);
    return true;
}

} // namespace Quelmarsh
