#pragma once

// Helpers shared by the framework-string sources; not part of the public API.

#include "base/fstring.h"

#include <cstring>
#include <locale.h>
#include <string>

namespace Quelmarsh::StringDetail
{

inline constexpr char8 kEmpty8[1] = {0};
inline constexpr char16 kEmpty16[1] = {0};

inline int32 clampLength(size_t count)
{
    return count > static_cast<size_t>(ConstString::kMaxLength) ? ConstString::kMaxLength
                                                                : static_cast<int32>(count);
}

inline int32 length8(const char8* text)
{
    return text ? clampLength(std::strlen(text)) : 0;
}

inline int32 length16(const char16* text)
{
    return text ? clampLength(std::char_traits<char16>::length(text)) : 0;
}

// Units before the first zero, at most max.
inline int32 boundedLength8(const char8* text, int32 max)
{
    return text && max > 0 ? static_cast<int32>(strnlen(text, static_cast<size_t>(max))) : 0;
}

inline int32 boundedLength16(const char16* text, int32 max)
{
    int32 count = 0;
    if (text)
        while (count < max && text[count] != 0)
            ++count;
    return count;
}

} // namespace Quelmarsh::StringDetail

namespace Quelmarsh::StringDetail
{

// A counted text whose end, like a zero unit, reads as the terminator.
template <class Char>
struct Units
{
    const Char* text;
    int32 count;

    Char at(int32 index) const { return index < count ? text[index] : Char(0); }
    bool endsAt(int32 index) const { return at(index) == 0; }
};

// The 8-bit side of a mixed-width operation as UTF-16 (code page 0); false when it does not convert.
inline bool widen(const ConstString& narrow, String& wide)
{
    wide.assign(narrow);
    return wide.toWideString(0);
}

// One character in the other width (code page 0): exactly one unit or byte, no substitutes.
bool unitOfChar(char8 c, char16& unit);
bool byteOfUnit(char16 unit, char8& byte);
// A UTF-16 text as 8-bit text (code page 0) without substitutes; false when a
// character has no 8-bit form.
bool narrowStrictly(const char16* text, String& result);

inline uint8 byteValue(char8 c)
{
    return static_cast<uint8>(c);
}

} // namespace Quelmarsh::StringDetail

namespace Quelmarsh::StringDetail
{

// Numbers in text never depend on the process locale: formatting and parsing
// run in the "C" locale on the calling thread.
locale_t cLocale();

class CLocaleScope
{
public:
    CLocaleScope() : previous(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous;
};

} // namespace Quelmarsh::StringDetail
