#pragma once

#include "base/fstring.h"
#include "framework/filesystem/paths/fpath.h"

#include <string>

namespace Quelmarsh::Testing
{

// The UTF-16 units a text holds as it is: an 8-bit text does not read back right.
inline std::u16string textOf(const String& text)
{
    return text.isEmpty() ? std::u16string() : std::u16string(static_cast<const char16*>(text.rawBuffer()));
}

inline std::u16string fullTextOf(const FPath& path)
{
    String text;
    path.getText(text);
    return textOf(text);
}

} // namespace Quelmarsh::Testing
