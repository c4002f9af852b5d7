#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FVariant;
class IPath;
class IString;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The texts and numbers of attribute values, shared by the media data model and the
// server's layers above it. None of them keeps state.

// The text form of a value: integers "%lld"; real numbers in fixed notation with 16
// decimals less the whole digits beyond the first, cut to 18 characters (never into
// the whole part); 8-bit and UTF-16 text as it is; an object by its IString text, as
// a fraction when it is an IRational, or by its full path text when it is an IPath.
// False, the text emptied, when the value has no text form.
bool variantToString(String& text, const FVariant& value);

// variantToString handed to a result in the text's width; false hands nothing.
bool variantToStringResult(IString* result, const FVariant& value);

// Integer as it is, real number truncated toward zero (saturating), 8-bit text as
// the C library's atoi reads it (clamped to 32 bits), UTF-16 text from the first
// position where a number starts; anything else 0.
int64 variantToInt64(const FVariant& value);

// Integer converted, real number as it is, 8-bit text as atof reads it in the "C"
// locale, UTF-16 text from the first position where a number starts; anything else 0.
double variantToDouble(const FVariant& value);

class IAttributes;

// The path object stored under "FilePath" in the set, or null when the attribute is
// missing or holds no path. No reference added: it lives while the set holds it.
IPath* attributesFilePath(IAttributes* attributes);

} // namespace Quelmarsh::QmMedia
