#pragma once

#include "base/ftypes.h"

#include <compare>

namespace Quelmarsh
{

class String;

// A class version as four numbers, compared in order.
struct ComponentVersion
{
    uint32 major = 0;
    uint32 minor = 0;
    uint32 third = 0;
    uint32 fourth = 0;

    auto operator<=>(const ComponentVersion&) const = default;
};

// Reads the last run of digits, dots and dashes that ends at the text's last digit,
// split at every dot and dash; missing numbers are 0, a text without digits 0.0.0.0.
// Only that last run counts, so "3.7 build 12" reads as 12.0.0.0: classes have been
// registered under such texts, and replacing one by another depends on this reading.
ComponentVersion parseVersion(const String& text);

} // namespace Quelmarsh
