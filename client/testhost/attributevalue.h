#pragma once

#include "base/fvariant.h"

#include <optional>
#include <string>

namespace Quelmarsh::TestHost
{

// The whole number the text spells within 64 bits, or none (no sign other than a
// leading '-', no blanks, no fraction).
std::optional<int64> wholeNumberOf(const std::string& text);

// The text as a value of the attribute, whose record has the type: texts and URLs as
// they are, whole numbers for the integer types, finite numbers for reals. The value
// keeps a copy of a text. False, with a line saying why, when the text does not fit.
bool attributeValueOf(int32 type, const std::string& attributeId, const std::string& text, FVariant& value,
                      std::string& problem);

} // namespace Quelmarsh::TestHost
