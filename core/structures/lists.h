#pragma once

#include "base/ftypes.h"
#include "core/string.h"

#include <vector>

namespace Quelmarsh::Structures
{

// The built-in list types: ordered, growable sequences of their elements.
using StringList = std::vector<Core::String>;
using Int8List = std::vector<int8>;
using UInt8List = std::vector<uint8>;
using Int16List = std::vector<int16>;
using UInt16List = std::vector<uint16>;
using Int32List = std::vector<int32>;
using UInt32List = std::vector<uint32>;
using Int64List = std::vector<int64>;
using UInt64List = std::vector<uint64>;
using FloatList = std::vector<float>;
using DoubleList = std::vector<double>;

} // namespace Quelmarsh::Structures
