#include "server/hosting/fixedtext.h"

#include "base/fstring.h"

#include <algorithm>

namespace Quelmarsh::Qyx3::Hosting
{
namespace
{

bool isHighSurrogate(char16 unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16 unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The units with every surrogate that is not half of a pair replaced, so the
// conversion never fails on a module's malformed text.
std::u16string wellFormed(std::u16string units)
{
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        if (isHighSurrogate(units[i]) && i + 1 < units.size() && isLowSurrogate(units[i + 1]))
            ++i;
        else if (isHighSurrogate(units[i]) || isLowSurrogate(units[i]))
            units[i] = 0xFFFD;
    }
    return units;
}

} // namespace

std::string textOfField(const char8* field, std::size_t size)
{
    const char8* end = std::find(field, field + size, '\0');
    return std::string(field, end);
}

std::string textOfField(const char16* field, std::size_t units)
{
    const char16* end = std::find(field, field + units, char16(0));
    if (end == field) return {};
    String text(wellFormed(std::u16string(field, end)).c_str());
    if (!text.toMultiByte(kCP_Utf8)) return {};
    return text.text8();
}

} // namespace Quelmarsh::Qyx3::Hosting
