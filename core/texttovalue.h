#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"

#include <vector>

namespace Quelmarsh::Core
{

// Lenient reads of values from 8-bit text. Blanks (" \n\r\t") around the text are
// ignored and a value is read from the start of what remains; the view form advances
// the view past the characters used.
//   bool:     "0", "1", "true", "false" at the start, any case; failure keeps the value
//   integers: decimal digits (after an optional "-" for signed types), wrapping modulo
//             the width; failure sets 0
//   float, double: what strtof/strtod take in the "C" locale; failure keeps the value
//   String:   the trimmed text; never fails
bool textToValue(bool& value, StringView& text);
bool textToValue(uint8& value, StringView& text);
bool textToValue(uint16& value, StringView& text);
bool textToValue(uint32& value, StringView& text);
bool textToValue(uint64& value, StringView& text);
bool textToValue(int8& value, StringView& text);
bool textToValue(int16& value, StringView& text);
bool textToValue(int32& value, StringView& text);
bool textToValue(int64& value, StringView& text);
bool textToValue(float& value, StringView& text);
bool textToValue(double& value, StringView& text);
bool textToValue(String& value, StringView& text);

// The same on a text of `length` bytes; the rest is dropped.
template <class T>
bool textToValue(T& value, const char* text, uint64 length)
{
    StringView view(text, length);
    return textToValue(value, view);
}

// The view without leading and trailing blanks; a text of blanks gives the empty view.
StringView trimBlanks(StringView text);

// Pieces between the separators, pointing into the text: n separators give n + 1
// pieces; with `skipEmpty` only the non-empty ones.
std::vector<StringView> splitText(const char* text, uint64 length, char separator, bool skipEmpty);
inline std::vector<StringView> splitText(StringView text, char separator, bool skipEmpty = false)
{
    return splitText(text.data(), text.size(), separator, skipEmpty);
}

} // namespace Quelmarsh::Core
