#pragma once

#include "base/ftypes.h"

#include <string>
#include <string_view>

namespace Quelmarsh::TranslationText
{

// Conversions and escapes that the translation parsers share.

// UTF-16 of valid UTF-8 (invalid sequences are dropped).
std::u16string fromUtf8(std::string_view text);
// UTF-16 of 8-bit text in a code page (0: the process default).
std::u16string fromCodePage(std::string_view text, uint32 codePage);
// Backslash-n and backslash-t become a line feed and a tab; every other backslash stays.
void unescapeLineBreaksAndTabs(std::u16string& text);
// Whether the language code is "jp", in any case.
bool isJapanese(std::string_view code);

} // namespace Quelmarsh::TranslationText
