#pragma once

#include <string_view>

namespace Quelmarsh::Core
{

// A non-owning view of 8-bit text: address and byte count, not zero-terminated.
// Every text read of the toolkit takes one.
using StringView = std::string_view;

} // namespace Quelmarsh::Core
