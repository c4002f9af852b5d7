#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// A translatable literal of the user interface, keyed by its English text. No
// translator runs in the process yet, so every literal shows its own text.
class TranslatedString
{
public:
    // The key is borrowed and must live as long as the literal (a string constant).
    explicit constexpr TranslatedString(const char16* key) : key(key) {}

    // The text to show.
    const char16* get() const { return key; }

private:
    const char16* key;
};

} // namespace Quelmarsh
