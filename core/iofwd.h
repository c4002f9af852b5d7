#pragma once

#include "core/string.h"
#include "core/stringview.h"

namespace Quelmarsh::Core
{

// The IO interfaces that type descriptions carry; they are declared with the
// value serializers.
template <class Input, class Output>
class IIO;
struct BinaryCoder;

using BinaryIO = IIO<BinaryCoder, BinaryCoder>;
using TextIO = IIO<StringView, String>;

} // namespace Quelmarsh::Core
