#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <string>

namespace Quelmarsh::Qyx3::Hosting
{

// The text of a fixed 8-bit record field: the bytes up to the first NUL, or all of
// them when the field has none.
std::string textOfField(const char8* field, std::size_t size);

// The UTF-8 text of a fixed UTF-16 record field: the units up to the first NUL, or all
// of them; a surrogate pair becomes one character, a lone surrogate U+FFFD.
std::string textOfField(const char16* field, std::size_t units);

} // namespace Quelmarsh::Qyx3::Hosting
