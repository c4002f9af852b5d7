#pragma once

#include "core/string.h"
#include "core/stringview.h"

#include <string_view>

namespace Quelmarsh::System
{

// Text handed to the toolkit is UTF-8; these keep what the system gives valid.
bool isValidUtf8(Core::StringView text);
// The text itself when it is valid UTF-8, else empty.
Core::String validUtf8OrEmpty(Core::StringView text);
// The UTF-8 form of UTF-16 text; empty when it holds an unpaired surrogate.
Core::String utf8OfUtf16(std::u16string_view text);

} // namespace Quelmarsh::System
