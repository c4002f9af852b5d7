#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <string_view>

namespace Quelmarsh::Core
{

// 64-bit FNV-1a over the bytes of a text; the hash of every name-keyed map.
constexpr uint64 fnv1a64(std::string_view bytes)
{
    uint64 hash = 0xcbf29ce484222325ull;
    for (char c : bytes)
    {
        hash ^= static_cast<uint8>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

struct Fnv1aHash
{
    std::size_t operator()(std::string_view bytes) const { return static_cast<std::size_t>(fnv1a64(bytes)); }
};

} // namespace Quelmarsh::Core
