#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The reading rules that the raw converters and the user-attribute converters share.
// Each answers false, leaving the out value alone, when the text does not read.

// Not empty; the first character a digit, '.', ',', '-' or '\''; every other one a
// digit, '.', ',', ':', ';', '/' or '\''. The number is then read like "%lld" from the
// first position where one starts, so "1,234" reads 1 and "'12" reads 12.
bool parseIntegerText(const String& text, int64& number);

// Not empty and without letters; a double read from the first position where one starts.
bool parseRealText(const String& text, double& number);

// "Yes" (any case) or "1" read 1, "No" (any case) or "0" read 0.
bool parseYesNo(const String& text, int64& number);

// A value whose type word is exactly integer, or integer with the owner bit.
bool isPlainInteger(uint16 type);

} // namespace Quelmarsh::QmMedia
