#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <string_view>

namespace Quelmarsh::Core
{

constexpr uint64 kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64 kFnv1a64Prime = 0x100000001b3ull;

// 64-bit FNV-1a over the bytes of a text; the hash of every name-keyed map. A hash
// that goes on over more bytes starts from the hash of the bytes before them, so
// fnv1a64(b, fnv1a64(a)) is the hash of a followed by b.
constexpr uint64 fnv1a64(std::string_view bytes, uint64 hash = kFnv1a64OffsetBasis)
{
    for (char c : bytes)
    {
        hash ^= static_cast<uint8>(c);
        hash *= kFnv1a64Prime;
    }
    return hash;
}

struct Fnv1aHash
{
    std::size_t operator()(std::string_view bytes) const { return static_cast<std::size_t>(fnv1a64(bytes)); }
};

} // namespace Quelmarsh::Core
