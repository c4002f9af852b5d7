#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <string_view>

namespace Quelmarsh
{

// The 64-bit CityHash of a byte string, in the form the original platform's C++
// library uses for its string hash. Stored names (the hash of a path set names a
// database restriction) depend on these exact values, which the standard library here
// does not give.
uint64 cityHash64(const void* bytes, std::size_t length);

inline uint64 cityHash64(std::string_view text)
{
    return cityHash64(text.data(), text.size());
}

} // namespace Quelmarsh
