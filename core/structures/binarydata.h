#pragma once

#include "base/ftypes.h"

#include <vector>

namespace Quelmarsh::Structures
{

// A growable array of bytes: a blob field of a data object.
struct BinaryData
{
    std::vector<uint8> bytes;

    bool operator==(const BinaryData& other) const = default;
};

} // namespace Quelmarsh::Structures
