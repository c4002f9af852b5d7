#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"

#include <string_view>

namespace Quelmarsh::System
{

// The fixed table of the languages the user interface knows, indexed from 0
// (English) to 49 (Brazilian Portuguese).
constexpr int32 kLanguageCount = 50;
constexpr int32 kEnglish = 0;
constexpr int32 kJapanese = 3;
constexpr int32 kChinese = 9;
constexpr int32 kKorean = 17;

// Display name, short code and localization identifier of a row; an index outside
// the table gives empty texts.
const char16* languageName(int32 index);
const char* languageCode(int32 index);
const char* languageIdentifier(int32 index);

// The first row whose name (code) equals the text exactly; 0 for an empty text and
// when no row matches.
int32 findLanguageByName(std::u16string_view name);
int32 findLanguageByCode(Core::StringView code);

// Japanese, Chinese and Korean.
bool isDoubleByteLanguage(int32 index);
// Whether the byte starts a two-byte character in the language's code page.
bool isLeadByte(int32 index, uint8 byte);

} // namespace Quelmarsh::System
