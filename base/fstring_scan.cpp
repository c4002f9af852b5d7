/*
 * Reads integers, hex bytes and floating-point numbers out of 8-bit or UTF-16 text. The member
 * functions copy the text from an offset, convert the copy to 8-bit and pass it to scanText, which
 * tries the readAt for the wanted type at one position or at each in turn. Parsing uses the locale
 * from cLocale. On failure the caller's value stays as it was.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"

#include <cstdlib>
#include <string>

namespace Quelmarsh
{

using namespace StringDetail;

namespace
{

// One conversion at the start of a text, as sscanf reads "%lld", "%llu", "%x"
// or "%lf": leading white space and a sign are accepted.
template <class Value>
bool readAt(const char8* text, Value& value);

// An end pointer still at text is how strtoll_l shows that no digits were read. A number outside
// the range comes back as the nearest limit and still counts as read.
template <>
bool readAt(const char8* text, int64& value)
{
    char8* end = nullptr;
    long long read = strtoll_l(text, &end, 10, cLocale());
    if (end == text) return false;
    value = read;
    return true;
}

// strtoull_l also takes a minus sign: "-1" reads as the largest uint64.
template <>
bool readAt(const char8* text, uint64& value)
{
    char8* end = nullptr;
    unsigned long long read = strtoull_l(text, &end, 10, cLocale());
    if (end == text) return false;
    value = read;
    return true;
}

// A type of its own, so that the template argument alone selects the base 16 reader.
struct Hex
{
    uint32 value;
};

template <>
bool readAt(const char8* text, Hex& value)
{
    char8* end = nullptr;
    unsigned long read = strtoul_l(text, &end, 16, cLocale());
    if (end == text) return false;
    value.value = static_cast<uint32>(read);
    return true;
}

// Exponents, "inf" and "nan" are read too, as strtod_l accepts them.
template <>
bool readAt(const char8* text, double& value)
{
    char8* end = nullptr;
    double read = strtod_l(text, &end, cLocale());
    if (end == text) return false;
    value = read;
    return true;
}

// With scanToEnd every following position is tried until one reads a number.
template <class Value>
bool scanText(const char8* text, Value& value, bool scanToEnd)
{
    if (!text || !*text) return false;
    // When scanning on, "ab-12" reads -12 at index 2. For hex the letters a to f are digits as
    // well, so "take 5" reads 0xA at index 1.
    for (; *text; ++text)
    {
        if (readAt(text, value)) return true;
        if (!scanToEnd) return false;
    }
    return false;
}

// The text from an offset as 8-bit text: wide text is converted (code page 0).
bool narrowFrom(const ConstString& string, int32 offset, String& result)
{
    // The offset is applied before the conversion, so it counts units of the original string. At
    // or past its end nothing is read.
    offset = offset < 0 ? 0 : offset;
    if (!string.rawBuffer() || offset >= string.length()) return false;
    result.assign(ConstString(string, offset));
    return result.convertToMultiByte(kCP_Default);
}

template <class Value>
bool scanMember(const ConstString& string, Value& value, int32 offset, bool scanToEnd)
{
    String text;
    Value read{};
    if (!narrowFrom(string, offset, text) || !scanText(text.text8(), read, scanToEnd)) return false;
    value = read;
    return true;
}

template <class Value>
bool scanWide(const char16* text, Value& value, bool scanToEnd)
{
    String narrow(text);
    Value read{};
    if (!text || !narrow.convertToMultiByte(kCP_Default) || !scanText(narrow.text8(), read, scanToEnd))
        return false;
    value = read;
    return true;
}

} // namespace

bool ConstString::scanInt64(int64& value, int32 offset, bool scanToEnd) const
{
    return scanMember(*this, value, offset, scanToEnd);
}

bool ConstString::scanUInt64(uint64& value, int32 offset, bool scanToEnd) const
{
    return scanMember(*this, value, offset, scanToEnd);
}

bool ConstString::scanInt32(int32& value, int32 offset, bool scanToEnd) const
{
    int64 wide;
    if (!scanInt64(wide, offset, scanToEnd)) return false;
    // The number was read as 64 bits and the low 32 are kept: "4294967297" gives 1.
    value = static_cast<int32>(wide);
    return true;
}

bool ConstString::scanUInt32(uint32& value, int32 offset, bool scanToEnd) const
{
    uint64 wide;
    if (!scanUInt64(wide, offset, scanToEnd)) return false;
    value = static_cast<uint32>(wide);
    return true;
}

bool ConstString::scanHex(uint8& value, int32 offset, bool scanToEnd) const
{
    Hex read{};
    if (!scanMember(*this, read, offset, scanToEnd)) return false;
    // Only the low 8 bits are kept: "1FF" gives 0xFF.
    value = static_cast<uint8>(read.value);
    return true;
}

bool ConstString::scanFloat(double& value, int32 offset, bool scanToEnd) const
{
    offset = offset < 0 ? 0 : offset;
    if (!buffer || offset >= length()) return false;
    // Only the first comma at or after the offset reads as a decimal point.
    String copy(*this);
    int32 comma = copy.findNext(offset, ',');
    // Done on a copy because this method is const. One unit replaces one, so offset still points
    // to the same place. "1,234,5" becomes "1.234,5" and reads as 1.234.
    if (comma >= 0) copy.setChar8(comma, '.');
    return scanMember(copy, value, offset, scanToEnd);
}

bool ConstString::scanInt64_8(const char8* text, int64& value, bool scanToEnd)
{
    int64 read;
    if (!scanText(text, read, scanToEnd)) return false;
    value = read;
    return true;
}

bool ConstString::scanInt64_16(const char16* text, int64& value, bool scanToEnd)
{
    return scanWide(text, value, scanToEnd);
}

bool ConstString::scanUInt64_8(const char8* text, uint64& value, bool scanToEnd)
{
    uint64 read;
    if (!scanText(text, read, scanToEnd)) return false;
    value = read;
    return true;
}

bool ConstString::scanUInt64_16(const char16* text, uint64& value, bool scanToEnd)
{
    return scanWide(text, value, scanToEnd);
}

bool ConstString::scanHex_8(const char8* text, uint8& value, bool scanToEnd)
{
    Hex read{};
    if (!scanText(text, read, scanToEnd)) return false;
    value = static_cast<uint8>(read.value);
    return true;
}

bool ConstString::scanHex_16(const char16* text, uint8& value, bool scanToEnd)
{
    Hex read{};
    if (!scanWide(text, read, scanToEnd)) return false;
    value = static_cast<uint8>(read.value);
    return true;
}

} // namespace Quelmarsh
