/*
 * Turns names and folder texts into legal ones and writes file sizes as readable text. The name
 * functions edit their argument in place through replaceUnit and tell whether anything changed,
 * while makeLegalNameText wraps makeLegalName for a raw buffer and reports only a null one.
 */
#include "framework/filesystem/native/fnfilesystem.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/services/translatedstring.h"

#include <charconv>

namespace Quelmarsh
{

namespace
{

// getSizeText indexes this by the number of divisions by 1024, so the order must stay.
const TranslatedString kUnitNames[] = {
    TranslatedString{u"Bytes"},
    TranslatedString{u"KB"},
    TranslatedString{u"MB"},
    TranslatedString{u"GB"},
};

// The largest unit a mode allows: 2 up to KB, 3 up to MB, others up to GB.
int32 largestUnitFor(int32 unitMode)
{
    if (unitMode == 2) return 1;
    if (unitMode == 3) return 2;
    return 3;
}

bool replaceUnit(String& text, char16 from, char16 to)
{
    bool changed = false;
    for (int32 i = 0; i < text.length(); ++i)
    {
        if (text.getChar16(i) != from) continue;
        text.setChar16(i, to);
        changed = true;
    }
    return changed;
}

} // namespace

// Trimming comes before the cut, so outer spaces do not use up the permitted length. With
// replacement 0, a/b*c becomes a_b_c.
bool FNFileSystem::makeLegalName(String& name, char16 replacement, bool trim)
{
    name.toWideString();
    const String before(name);
    if (trim) name.trim(ConstString::kSpace);
    if (name.length() > kMaxNameUnits) name.remove(kMaxNameUnits);
    const char16 by = replacement ? replacement : u'_';
    for (char16 unit : {u'/', u'*', u'?', u'\t', u'\n', u'\r'})
        replaceUnit(name, unit, by);
    return name.compare(before) != 0 || name.length() != before.length();
}

bool FNFileSystem::makeLegalFolder(String& text, char16 replacement)
{
    if (text.isEmpty()) return false;
    text.toWideString();
    // Both replacements run before their results are joined; a direct || would skip the second
    // once the first had changed something. Slashes stay as separators, so /a*b/c? becomes /axb/cS
    // by default.
    const bool starred = replaceUnit(text, u'*', replacement ? replacement : u'x');
    const bool questioned = replaceUnit(text, u'?', replacement ? replacement : u'S');
    return starred || questioned;
}

tresult FNFileSystem::makeLegalNameText(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    String name(buffer);
    makeLegalName(name, 0, true);
    // The legal name is never longer than the one given, so it fits the caller's buffer.
    name.copyTo16(buffer);
    return kResultOk;
}

bool FNFileSystem::getSizeText(FPath* path, String& text, int32 unitMode)
{
    const int64 size = getSize(path);
    if (size <= 0) return false;
    double number = static_cast<double>(size);
    int32 unit = 0;
    if (unitMode != 1 && size >= 1025)
    {
        number /= 1024;
        unit = 1;
        const int32 largest = largestUnitFor(unitMode);
        while (number > 1024 && unit < largest)
        {
            number /= 1024;
            ++unit;
        }
    }
    // The number is written the same in every locale.
    char digits[64];
    // An int64 has at most 19 digits, so with the point and three decimals the buffer is ample.
    const auto written = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, 3);
    text.assign(digits, static_cast<int32>(written.ptr - digits));
    text.toWideString();
    text.append(u' ').append(kUnitNames[unit].get());
    return true;
}

} // namespace Quelmarsh
