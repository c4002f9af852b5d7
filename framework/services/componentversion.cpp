/*
 * Turns a free-form version text into four numbers by cutting out its last run of digits, dots and
 * dashes and splitting that run.
 */
#include "framework/services/componentversion.h"

#include "base/fstring.h"

#include <charconv>
#include <string>
#include <string_view>

namespace Quelmarsh
{

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

ComponentVersion parseVersion(const String& text)
{
    String utf8(text);
    utf8.toWideString();
    std::string bytes;
    if (!utf8.isEmpty())
    {
        // UTF-8 keeps every ASCII byte as it is, and only ASCII bytes matter here.
        for (int32 i = 0; i < utf8.length(); ++i)
        {
            const char16 unit = utf8.getChar16(i);
            // Other characters become a byte that is neither digit nor separator, so they end a
            // run.
            bytes += unit < 0x80 ? static_cast<char>(unit) : '\x80';
        }
    }
    ComponentVersion version;
    std::string_view rest = bytes;
    std::size_t lastDigit = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (isDigit(rest[i])) lastDigit = i;
    if (lastDigit == std::string_view::npos) return version;
    // "Version 2.10-3 beta" is cut to "Version 2.10-3" here and to "2.10-3" below, which reads as
    // 2.10.3.0.
    rest = rest.substr(0, lastDigit + 1);
    const std::size_t stop = rest.find_last_not_of("0123456789.-");
    if (stop != std::string_view::npos) rest = rest.substr(stop + 1);

    uint32* fields[] = {&version.major, &version.minor, &version.third, &version.fourth};
    std::size_t next = 0;
    while (!rest.empty() && next < 4)
    {
        const std::size_t separator = rest.find_first_of(".-");
        const std::string_view piece = rest.substr(0, separator);
        // Empty pieces use up no field, so "1..2" gives 1.2.0.0. A number too large for 32 bits
        // leaves its field at 0.
        if (!piece.empty()) std::from_chars(piece.data(), piece.data() + piece.size(), *fields[next++]);
        if (separator == std::string_view::npos) break;
        rest.remove_prefix(separator + 1);
    }
    return version;
}

} // namespace Quelmarsh
