#pragma once

#include "base/ftypes.h"

#include <string>

// Unicode services of the framework strings (ICU): normalisation, case mapping and
// case-insensitive comparison of UTF-16 text.
namespace Quelmarsh::Platform
{

// form: 0 NFC, 1 NFD, 2 NFKC, 3 NFKD, any other NFD. False when the text is malformed.
bool normalizeText(const char16* units, size_t count, int32 form, std::u16string& result);

// Maps a whole text in place; the length never changes. Where the full mapping
// would change the length, each unit maps alone or stays as it is.
void lowerCaseText(char16* units, size_t count);
void upperCaseText(char16* units, size_t count);

// One unit: its full mapping when that is one unit, else the unit itself.
char16 lowerCaseUnit(char16 unit);
char16 upperCaseUnit(char16 unit);

// Case-folded comparison of two counted texts: -1, 0 or +1.
int32 compareFolded(const char16* a, size_t countA, const char16* b, size_t countB);

} // namespace Quelmarsh::Platform
