/*
 * Writes printf-style text and numbers into strings, and finds, reads or steps the digits at a
 * string's end. The variadic overloads hand their arguments to vprintf, which formats into a stack
 * array and only then assigns it, so longer results are cut. printInt64 and printFloat pick the
 * overload that matches isWide. incrementTrailingNumber cuts off the digit run that
 * getTrailingNumberIndex finds and appends a newly formatted one.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"

#include <cmath>
#include <cstdio>

namespace Quelmarsh
{

using namespace StringDetail;

namespace
{

// 8-bit results keep at most 4,094 characters, UTF-16 results 4,095 units.
constexpr int32 kFormatBytes = 4095;
constexpr int32 kFormatUnits = 4095;

template <class Char>
bool isTrailingDigit(Char c)
{
    auto value = static_cast<int32>(c);
    return value >= '0' && value <= '9';
}

} // namespace

String& String::printf(const char8* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    return *this;
}

String& String::printf(const char16* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    return *this;
}

String& String::vprintf(const char8* format, va_list args)
{
    char8 text[kFormatBytes];
    text[0] = 0;
    if (format)
    {
        CLocaleScope cLocaleNumbers;
        std::vsnprintf(text, sizeof text, format, args);
    }
    return assign(text);
}

String& String::vprintf(const char16* format, va_list args)
{
    // One unit more than the limit passed below, because vsnwprintf16 puts its terminating zero
    // after up to kFormatUnits units.
    char16 text[kFormatUnits + 1];
    vsnwprintf16(text, kFormatUnits, format, args);
    return assign(text);
}

String& String::printInt64(int64 value)
{
    if (isWide) return printf(u"%lld", static_cast<long long>(value));
    return printf("%lld", static_cast<long long>(value));
}

String& String::printFloat(double value, uint32 precision)
{
    // Only values inside the 64-bit range take the integer path.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // A whole value equals itself after rounding, so it prints without decimals at any precision.
    // At precision 0 the fraction is cut, not rounded: 2.7 gives "2". NaN fails the comparisons
    // and goes on to printf.
    if (value >= -kTwoTo63 && value < kTwoTo63 &&
        (precision == 0 || value == std::trunc(value + std::copysign(0.49999999999999994, value))))
        return printInt64(static_cast<int64>(std::trunc(value)));

    // Decimals by magnitude: about sixteen significant digits in all.
    double magnitude = std::fabs(value);
    double exponent = magnitude >= 1 ? std::log10(magnitude) : 1 - std::log10(magnitude);
    auto k = std::isfinite(exponent) ? static_cast<int64>(std::trunc(exponent)) : 0;
    int64 d = 16 - k;
    // 1234.5 gives k = 3 and d = 13: precision 20 is reduced to 13 decimals, precision 2 stays 2.
    uint32 decimals = d < 0 || d >= static_cast<int64>(precision) ? precision : static_cast<uint32>(d);

    if (isWide)
        printf(u"%.*lf", static_cast<int>(std::min<uint32>(decimals, 4000)), value);
    else
        printf("%.*lf", static_cast<int>(std::min<uint32>(decimals, 4000)), value);

    // Without a point, trailing zeros belong to the whole part and must stay. With one, the loop
    // stops there at the latest: "2.50" becomes "2.5", while "0.00" loses the point too and
    // becomes "0".
    if (findNext(0, '.') < 0) return *this;
    int32 end = length();
    while (end > 0 && (isWide ? buffer16()[end - 1] : buffer8()[end - 1]) == '0')
        --end;
    if (end > 0 && (isWide ? buffer16()[end - 1] : buffer8()[end - 1]) == '.') --end;
    return remove(end);
}

// "Track 9" with width 3 and a space as separator: the run starts at 6, 9 becomes 10, the cut
// moves to 5, and " 010" is appended to "Track".
bool String::incrementTrailingNumber(uint32 width, char16 separator, uint32 minNumber, bool applyOnlyFormat)
{
    // sprintf16 takes no size, so this limit is what keeps the suffix, at most 33 characters,
    // within its 64 units.
    if (width > 32) return false;
    uint32 number = 1;
    int32 runStart = getTrailingNumberIndex(0);
    if (!isEmpty() && runStart >= 0)
    {
        int64 value = 0;
        if (ConstString(*this, runStart).scanInt64(value, 0, false))
            number = static_cast<uint32>(applyOnlyFormat ? value : value + 1);
        int32 cut = runStart;
        if (separator != 0 && runStart > 0)
        {
            char8 separatorByte;
            bool before =
                isWide ? buffer16()[runStart - 1] == separator
                       : byteOfUnit(separator, separatorByte) && buffer8()[runStart - 1] == separatorByte;
            if (before) --cut;
        }
        remove(cut);
    }
    if (number < minNumber) number = minNumber;

    // Tested after the cut: a string left empty by it gets no leading separator.
    bool withSeparator = separator != 0 && !isEmpty();
    char8 format[32];
    // The doubled percent signs come out as single ones, so width 3 yields the format "%c%03u".
    std::snprintf(format, sizeof format, withSeparator ? "%%c%%0%uu" : "%%0%uu", width);
    // In both widths "%c" writes the separator as one 8-bit character.
    auto separatorChar = static_cast<char8>(separator);
    if (isWide)
    {
        char16 wideFormat[32];
        for (size_t i = 0; i < sizeof format; ++i)
            wideFormat[i] = static_cast<char16>(format[i]);
        char16 suffix[64];
        if (withSeparator)
            sprintf16(suffix, wideFormat, separatorChar, number);
        else
            sprintf16(suffix, wideFormat, number);
        append(suffix);
    }
    else
    {
        char8 suffix[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (withSeparator)
            std::snprintf(suffix, sizeof suffix, format, separatorChar, number);
        else
            std::snprintf(suffix, sizeof suffix, format, number);
#pragma GCC diagnostic pop
        append(suffix);
    }
    return true;
}

// Walks back from the end over digits. A width above 0 demands a run of exactly that many:
// "Clip007" gives 4 for width 0 or 3, and -1 for width 2.
int32 ConstString::getTrailingNumberIndex(uint32 width) const
{
    if (!buffer) return -1;
    int32 start = length();
    while (start > 0 &&
           (isWide ? isTrailingDigit(buffer16()[start - 1]) : isTrailingDigit(buffer8()[start - 1])))
        --start;
    int32 digits = length() - start;
    if (digits == 0 || (width > 0 && static_cast<uint32>(digits) != width)) return -1;
    return start;
}

int64 ConstString::getTrailingNumber(int64 fallback) const
{
    int32 start = getTrailingNumberIndex(0);
    int64 value = 0;
    if (start < 0 || !scanInt64(value, start, true)) return fallback;
    return value;
}

} // namespace Quelmarsh
