#pragma once

#include "base/fstring.h"

namespace Quelmarsh::PathUnits
{

// The units of a path text. Path texts are always UTF-16.
inline const char16* of(const String& text)
{
    return text.isEmpty() ? u"" : static_cast<const char16*>(text.rawBuffer());
}

// One unit in the case-free order: up to 255 as an 8-bit character, above through
// the platform.
inline char16 lower(char16 unit)
{
    if (unit <= 0xFF) return static_cast<uint8>(ConstString::toLower8(static_cast<char8>(unit)));
    return ConstString::toLower16(unit);
}

// 0 when the units match (without case unless asked), else -1 or 1; '/' sorts
// before every other unit.
inline int32 compare(char16 a, char16 b, bool caseSensitive)
{
    if (a == b) return 0;
    if (a == u'/') return -1;
    if (b == u'/') return 1;
    if (!caseSensitive)
    {
        a = lower(a);
        b = lower(b);
        if (a == b) return 0;
    }
    return a < b ? -1 : 1;
}

inline int32 compareLengths(int32 a, int32 b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

// The full text of a path read in place: folder, the '/' when it goes in, name.
class FullText
{
public:
    FullText(const String& folder, bool separator, const String& name)
        : folder(of(folder)), name(of(name)), folderLength(folder.length()),
          nameStart(folderLength + (separator ? 1 : 0)), total(nameStart + name.length())
    {
    }

    int32 length() const { return total; }
    char16 at(int32 index) const
    {
        if (index < folderLength) return folder[index];
        if (index < nameStart) return u'/';
        return name[index - nameStart];
    }

private:
    const char16* folder;
    const char16* name;
    int32 folderLength;
    int32 nameStart;
    int32 total;
};

} // namespace Quelmarsh::PathUnits
