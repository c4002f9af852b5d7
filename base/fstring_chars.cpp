/*
 * Classifies and case-maps single characters in both widths, and converts a character or a short
 * text between the default code page and UTF-16 for the other string methods. The 8-bit tests are
 * plain ASCII range checks; 16-bit case mapping goes to the platform from 128 up. The two instance
 * methods at the end choose their test by isWide.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"
#include "base/platform/encoding.h"
#include "base/platform/unicode.h"

#include <string>

namespace Quelmarsh
{

using namespace StringDetail;

namespace StringDetail
{

// Succeeds only if the byte alone decodes to exactly one unit; otherwise unit keeps its old value.
// The second slot in units lets a longer result show as a count other than 1.
bool unitOfChar(char8 c, char16& unit)
{
    char16 units[2];
    int64 count = Platform::decodeText(encodingOfCodePage(kCP_Default), &c, 1, units, 2);
    if (count != 1) return false;
    unit = units[0];
    return true;
}

bool byteOfUnit(char16 unit, char8& byte)
{
    char8 bytes[4];
    int64 count = Platform::encodeText(encodingOfCodePage(kCP_Default), &unit, 1, bytes, sizeof bytes, 0);
    if (count != 1) return false;
    byte = bytes[0];
    return true;
}

// result is replaced only after the whole text has encoded, so a failure leaves it untouched. The
// buffer is sized for the worst case, maxBytesPerUnit times the units.
bool narrowStrictly(const char16* text, String& result)
{
    int32 units = length16(text);
    uint32 encoding = encodingOfCodePage(kCP_Default);
    std::string bytes(Platform::maxBytesPerUnit(encoding) * static_cast<size_t>(units), '\0');
    int64 written =
        Platform::encodeText(encoding, text, static_cast<size_t>(units), bytes.data(), bytes.size(), 0);
    if (written < 0) return false;
    result.assign(bytes.data(), static_cast<int32>(written), false);
    return true;
}

} // namespace StringDetail

namespace
{

// Takes int32 so that both widths share it; a negative 8-bit character falls outside both ranges.
bool isAsciiLetter(int32 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(int32 c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// 8-bit classes and case follow the C library in its "C" locale: ASCII only.
char8 ConstString::toLower8(char8 c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char8>(c + 32) : c;
}

char8 ConstString::toUpper8(char8 c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char8>(c - 32) : c;
}

char16 ConstString::toLower16(char16 c)
{
    if (c < 128) return static_cast<char16>(toLower8(static_cast<char8>(c)));
    return Platform::lowerCaseUnit(c);
}

char16 ConstString::toUpper16(char16 c)
{
    if (c < 128) return static_cast<char16>(toUpper8(static_cast<char8>(c)));
    return Platform::upperCaseUnit(c);
}

bool ConstString::isCharSpace8(char8 c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool ConstString::isCharAlpha8(char8 c)
{
    return isAsciiLetter(c);
}

bool ConstString::isCharAlphaNum8(char8 c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool ConstString::isCharDigit8(char8 c)
{
    return isAsciiDigit(c);
}

bool ConstString::isCharAscii8(char8 c)
{
    // Relies on char8 being signed: bytes 128 to 255 then read as negative.
    return c >= 0;
}

bool ConstString::isCharUpper8(char8 c)
{
    // Whatever has no case counts as upper and as lower: '5' passes both tests, 'a' fails here.
    return !(c >= 'a' && c <= 'z') && toUpper8(c) == c;
}

bool ConstString::isCharLower8(char8 c)
{
    return !(c >= 'A' && c <= 'Z') && toLower8(c) == c;
}

// UTF-16 white space has its own list: no control characters, but the
// no-break and typographic spaces.
bool ConstString::isCharSpace16(char16 c)
{
    // Tab and line feed answer false here although isCharSpace8 accepts them. The range from
    // U+2002 ends with the zero-width space U+200B.
    return c == 0x0020 || c == 0x00A0 || (c >= 0x2002 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool ConstString::isCharAlpha16(char16 c)
{
    return isAsciiLetter(c);
}

bool ConstString::isCharAlphaNum16(char16 c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool ConstString::isCharDigit16(char16 c)
{
    return isAsciiDigit(c);
}

bool ConstString::isCharAscii16(char16 c)
{
    return c < 128;
}

bool ConstString::isCharUpper16(char16 c)
{
    return toUpper16(c) == c;
}

bool ConstString::isCharLower16(char16 c)
{
    return toLower16(c) == c;
}

bool ConstString::isDigit(int32 index) const
{
    if (!buffer || index < 0 || index >= length()) return false;
    return isWide ? isCharDigit16(buffer16()[index]) : isCharDigit8(buffer8()[index]);
}

bool ConstString::isAsciiString() const
{
    // A string without a buffer or of length 0 counts as ASCII.
    for (int32 i = 0; buffer && i < length(); ++i)
        if (isWide ? buffer16()[i] >= 128 : buffer8()[i] < 0) return false;
    return true;
}

} // namespace Quelmarsh
