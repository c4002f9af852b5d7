/*
 * Formats UTF-16 text from printf-style UTF-16 formats. vsnwprintf16 runs a Formatter over a copy
 * of the argument list and copies the finished text to the caller's array. The Formatter passes
 * integers, floats and pointers to snprintf in the "C" locale, and pads characters and text
 * itself. Parsing and emitting draw on one shared argument list, so they must take exactly what a
 * conversion names, in order: width, precision, value.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Quelmarsh
{

using namespace StringDetail;

namespace StringDetail
{

// Created on first use and never freed, because CLocaleScope and the number parsers share this one
// object on whatever thread they run.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace StringDetail

namespace
{

// One conversion of a format: flags, width, precision, length and the
// conversion character, as the C library's printf reads them.
struct Conversion
{
    std::string flags;
    // -1 in width or precision means that the format gave none.
    int width = -1;
    int precision = -1;
    std::string length;
    char16 kind = 0;
};

// Zero is excluded because strchr also finds a set's own terminator, and the loops in parse would
// then step past the end of the format. The bound of 128 comes before the narrowing cast, which
// could otherwise turn U+0125 into '%'.
bool isOneOf(char16 c, const char* set)
{
    return c < 128 && c != 0 && std::strchr(set, static_cast<char>(c)) != nullptr;
}

class Formatter
{
public:
    Formatter(const char16* format, va_list* args) : at(format), args(args) {}

    // Usable once per object: the result is moved out, and the format position and arguments are
    // used up.
    std::u16string run()
    {
        while (*at)
        {
            if (*at != u'%')
            {
                out.push_back(*at++);
                continue;
            }
            const char16* start = at++;
            Conversion conversion;
            // "%5y" fails at 'y', so "%5" is copied here and 'y' by the next turn. An argument
            // already taken by '*' stays consumed.
            if (!parse(conversion))
            {
                // Not a conversion this formatter knows: the text stays as written.
                out.append(start, at);
                continue;
            }
            emit(conversion);
        }
        return std::move(out);
    }

private:
    int readNumber()
    {
        int value = 0;
        // Stops once the value reaches 100000, so int cannot overflow and the largest result is
        // 999999. In "%1234567d" the 7 stays unread, the conversion fails and the format text is
        // printed as written.
        while (*at >= u'0' && *at <= u'9' && value < 100000)
            value = value * 10 + (*at++ - u'0');
        return value;
    }

    bool parse(Conversion& conversion)
    {
        // Leading zeros are taken here as flags, so "%05d" has flag '0' and width 5.
        while (isOneOf(*at, "-+ #0'"))
            conversion.flags.push_back(static_cast<char>(*at++));
        if (*at == u'*')
        {
            ++at;
            conversion.width = va_arg(*args, int);
            if (conversion.width < 0)
            {
                conversion.flags.push_back('-');
                conversion.width = -conversion.width;
            }
        }
        else if (*at >= u'0' && *at <= u'9')
            conversion.width = readNumber();
        if (*at == u'.')
        {
            ++at;
            if (*at == u'*')
            {
                ++at;
                // A negative value counts as no precision, since the later tests ask for 0 or
                // more.
                conversion.precision = va_arg(*args, int);
            }
            else
                conversion.precision = readNumber();
        }
        while (isOneOf(*at, "hlLqjzt"))
            conversion.length.push_back(static_cast<char>(*at++));
        if (!isOneOf(*at, "%diouxXeEfFgGaAcsSpn")) return false;
        conversion.kind = *at++;
        return true;
    }

    void emit(const Conversion& conversion)
    {
        switch (conversion.kind)
        {
        case u'%':
            out.push_back(u'%');
            break;
        case u'd':
        case u'i':
            formatInteger(conversion, true);
            break;
        case u'o':
        case u'u':
        case u'x':
        case u'X':
            formatInteger(conversion, false);
            break;
        case u'c':
            formatCharacter(conversion);
            break;
        case u's':
        case u'S':
            formatText(conversion, va_arg(*args, const char16*));
            break;
        case u'p':
            formatWithC(conversion, "", va_arg(*args, void*));
            break;
        case u'n':
            // Writing through an argument is not supported; the pointer is skipped.
            (void)va_arg(*args, void*);
            break;
        default:
            formatFloat(conversion);
            break;
        }
    }

    // Rebuilds an 8-bit spec with '*' already resolved: "%*.3lld" with 8 becomes "%8.3lld". Value
    // must have the type that length and kind call for, as snprintf reads it by the spec alone.
    template <class Value>
    void formatWithC(const Conversion& conversion, const std::string& length, Value value)
    {
        // Appended piece by piece: prepending to a temporary ("." + text) makes the
        // optimiser see an overlapping copy that cannot happen (-Wrestrict).
        std::string spec = "%";
        spec += conversion.flags;
        if (conversion.width >= 0) spec += std::to_string(conversion.width);
        if (conversion.precision >= 0)
        {
            spec += '.';
            spec += std::to_string(conversion.precision);
        }
        spec += length;
        spec.push_back(static_cast<char>(conversion.kind));
        char text[4096];
        int count;
        {
            CLocaleScope cLocaleNumbers;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            count = std::snprintf(text, sizeof text, spec.c_str(), value);
#pragma GCC diagnostic pop
        }
        if (count < 0) return;
        // snprintf returns the length it wanted to write, which for a width of 5000 exceeds the
        // array; only 4095 characters are there to copy.
        count = std::min<int>(count, sizeof text - 1);
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<char16>(static_cast<uint8>(text[i])));
    }

    void formatInteger(const Conversion& conversion, bool isSigned)
    {
        const std::string& length = conversion.length;
        if (length == "ll" || length == "q" || length == "j" || length == "L")
        {
            if (isSigned)
                formatWithC(conversion, "ll", va_arg(*args, long long));
            else
                formatWithC(conversion, "ll", va_arg(*args, unsigned long long));
        }
        else if (length == "l" || length == "z" || length == "t")
        {
            if (isSigned)
                formatWithC(conversion, "l", va_arg(*args, long));
            else
                formatWithC(conversion, "l", va_arg(*args, unsigned long));
        }
        else if (isSigned)
        {
            // Variadic calls promote char and short to int, so an int is read and then narrowed:
            // 300 with "%hhd" prints 44.
            int value = va_arg(*args, int);
            formatWithC(conversion, "",
                        length == "hh"  ? static_cast<signed char>(value)
                        : length == "h" ? static_cast<short>(value)
                                        : value);
        }
        else
        {
            unsigned value = va_arg(*args, unsigned);
            formatWithC(conversion, "",
                        length == "hh"  ? static_cast<unsigned char>(value)
                        : length == "h" ? static_cast<unsigned short>(value)
                                        : value);
        }
    }

    void formatFloat(const Conversion& conversion)
    {
        if (conversion.length == "L")
            formatWithC(conversion, "L", va_arg(*args, long double));
        else
            formatWithC(conversion, "", va_arg(*args, double));
    }

    // Called on both sides of the text, and at most one call writes: before it when right-aligned,
    // after it with '-'. The filling is spaces even with flag '0'.
    void pad(const Conversion& conversion, size_t used, bool before)
    {
        bool leftAligned = conversion.flags.find('-') != std::string::npos;
        if (conversion.width > 0 && static_cast<size_t>(conversion.width) > used && leftAligned != before)
            out.append(static_cast<size_t>(conversion.width) - used, u' ');
    }

    // "%c" takes an 8-bit character, read in the process default encoding.
    void formatCharacter(const Conversion& conversion)
    {
        auto c = static_cast<char8>(va_arg(*args, int));
        char16 unit = static_cast<char16>(c);
        if (c < 0 && !unitOfChar(c, unit)) unit = u'?';
        pad(conversion, 1, true);
        out.push_back(unit);
        pad(conversion, 1, false);
    }

    void formatText(const Conversion& conversion, const char16* text)
    {
        if (!text) text = u"(null)";
        // With a precision, as in C, no unit past it is read: the text need not be terminated there.
        size_t count = 0;
        // Precision counts UTF-16 units: "%5.3s" of "abcdef" gives two spaces and "abc". It
        // shortens the null text in the same way.
        if (conversion.precision >= 0)
            while (count < static_cast<size_t>(conversion.precision) && text[count] != 0)
                ++count;
        else
            count = std::char_traits<char16>::length(text);
        pad(conversion, count, true);
        out.append(text, count);
        pad(conversion, count, false);
    }

    const char16* at;
    va_list* args;
    std::u16string out;
};

} // namespace

// dest needs room for maxUnits + 1 units, as the zero comes after the limit; a negative maxUnits
// means no limit. A null format gives an empty text.
void String::vsnwprintf16(char16* dest, int32 maxUnits, const char16* format, va_list args)
{
    if (!dest) return;
    std::u16string result;
    if (format)
    {
        // A va_list parameter may be an array decayed to a pointer, so its address need not be a
        // va_list*. The local copy has the right type and leaves the caller's list unread.
        va_list copy;
        va_copy(copy, args);
        result = Formatter(format, &copy).run();
        va_end(copy);
    }
    size_t count = maxUnits < 0 ? result.size() : std::min(result.size(), static_cast<size_t>(maxUnits));
    std::memcpy(dest, result.data(), count * sizeof(char16));
    dest[count] = 0;
}

// Writes the whole result without a bound, so the caller must size dest for the longest text and
// its terminator.
void String::sprintf16(char16* dest, const char16* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnwprintf16(dest, -1, format, args);
    va_end(args);
}

} // namespace Quelmarsh
