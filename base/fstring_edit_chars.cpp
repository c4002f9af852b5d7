/*
 * Changes characters of a string in place: replacing or removing occurrences and sets, trimming,
 * single-character writes and case mapping. A set or character of the other width is first
 * converted through the default code page, and the call answers false if that does not work. The
 * set and group removers move the kept units to the front, then cut the leftover end with
 * spliceUnits, which also writes the terminator.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"
#include "base/platform/unicode.h"

#include <algorithm>

namespace Quelmarsh
{

using namespace StringDetail;

namespace
{

// Groups of trim and removeChars use the C library's classes in the "C" locale
// for both widths: ASCII only, so U+00A0 is not white space here.
template <class Char>
bool inGroup(Char c, ConstString::CharGroup group)
{
    // A negative 8-bit character is not ASCII, so it belongs to kNotAlpha and kNotAlphaNum:
    // accented letters match those groups in both widths.
    auto value = static_cast<int32>(c);
    bool ascii = value >= 0 && value < 128;
    switch (group)
    {
    case ConstString::kSpace:
        return ascii && ConstString::isCharSpace8(static_cast<char8>(value));
    case ConstString::kNotAlphaNum:
        return !(ascii && ConstString::isCharAlphaNum8(static_cast<char8>(value)));
    case ConstString::kNotAlpha:
        return !(ascii && ConstString::isCharAlpha8(static_cast<char8>(value)));
    }
    return false;
}

template <class Char>
bool inSet(Char c, const Char* set)
{
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

// Removes the units that match in place; answers the new length.
template <class Char, class Matches>
int32 removeMatching(Char* text, int32 length, Matches matches)
{
    // remove_if keeps the order of the rest but does not shorten the text; the units behind the
    // answered length are leftovers that the caller must cut.
    return static_cast<int32>(std::remove_if(text, text + length, matches) - text);
}

} // namespace

template <class Char>
int32 String::replaceOccurrences(const Char* find, const Char* by, bool all, CompareMode mode)
{
    if (!find || !by) return 0;
    ConstString pattern(find);
    int32 replacements = 0;
    for (int32 at = findNext(0, pattern, -1, mode); at >= 0; at = findNext(at, pattern, -1, mode))
    {
        // Taken before the change, so that the step below comes to the length of the replacement.
        // "aXa" with "a" replaced by "bb": the length goes from 3 to 4, at becomes 0 + 1 + 1 = 2,
        // and the next match is at 3.
        int32 before = length();
        replace(at, pattern.length(), by, -1);
        ++replacements;
        if (!all) break;
        // The replacement itself is never searched again.
        at += length() - before + pattern.length();
    }
    return replacements;
}

int32 String::replace(const char8* find, const char8* by, bool all, CompareMode mode)
{
    return replaceOccurrences(find, by, all, mode);
}

int32 String::replace(const char16* find, const char16* by, bool all, CompareMode mode)
{
    return replaceOccurrences(find, by, all, mode);
}

bool String::removeSubString(const ConstString& other, bool all)
{
    int32 at = findNext(0, other, -1, kCaseSensitive);
    if (at < 0) return false;
    // Every search starts again at 0, so removals can join new matches:
    // "aabb" without "ab" ends empty. Callers rely on this.
    while (at >= 0)
    {
        remove(at, other.length());
        at = all ? findNext(0, other, -1, kCaseSensitive) : -1;
    }
    return true;
}

// On 8-bit text a zero by becomes a space, since a zero would end the text there; on wide text it
// is refused. False covers both no match and a failed conversion.
bool String::replaceChars8(const char8* set, char8 by)
{
    if (isEmpty() || !set) return false;
    if (isWide)
    {
        String wideSet(set);
        char16 unit;
        if (by == 0 || !wideSet.toWideString(kCP_Default) || !unitOfChar(by, unit)) return false;
        return replaceChars16(wideSet.view16(), unit);
    }
    bool replaced = false;
    for (char8* c = buffer8(); *c; ++c)
    {
        if (inSet(*c, set))
        {
            *c = by != 0 ? by : ' ';
            replaced = true;
        }
    }
    return replaced;
}

bool String::replaceChars16(const char16* set, char16 by)
{
    if (isEmpty() || !set) return false;
    if (!isWide)
    {
        // Kept as it always was: on 8-bit text only a set of one character is accepted.
        String narrowSet;
        char8 byte;
        if (!narrowStrictly(set, narrowSet) || narrowSet.length() > 1 || !byteOfUnit(by, byte)) return false;
        return replaceChars8(narrowSet.view8(), byte);
    }
    bool replaced = false;
    for (char16* c = buffer16(); *c; ++c)
    {
        if (inSet(*c, set))
        {
            *c = by != 0 ? by : u' ';
            replaced = true;
        }
    }
    return replaced;
}

// Unlike in replaceChars8, true does not mean that something was removed; false comes only from a
// set that could not be converted for a wide string.
bool String::removeChars8(const char8* set)
{
    if (isEmpty() || !set) return true;
    if (isWide)
    {
        String wideSet(set);
        return wideSet.toWideString(kCP_Default) && removeChars16(wideSet.view16());
    }
    int32 kept = removeMatching(buffer8(), length(), [set](char8 c) { return c != 0 && inSet(c, set); });
    if (kept != length()) spliceUnits(kept, length() - kept, nullptr, 0);
    return true;
}

bool String::removeChars16(const char16* set)
{
    if (isEmpty() || !set) return true;
    if (!isWide)
    {
        String narrowSet;
        return narrowStrictly(set, narrowSet) && removeChars8(narrowSet.view8());
    }
    int32 kept = removeMatching(buffer16(), length(), [set](char16 c) { return c != 0 && inSet(c, set); });
    if (kept != length()) spliceUnits(kept, length() - kept, nullptr, 0);
    return true;
}

void String::removeChars(CharGroup group)
{
    if (isEmpty()) return;
    // In the two negative groups a zero unit counts as a match, so it is removed too.
    int32 kept = isWide
                     ? removeMatching(buffer16(), length(), [group](char16 c) { return inGroup(c, group); })
                     : removeMatching(buffer8(), length(), [group](char8 c) { return inGroup(c, group); });
    if (kept != length()) spliceUnits(kept, length() - kept, nullptr, 0);
}

// Finds both ends before it changes anything. "  ab " gives front 2 and back 4; a text made up
// wholly of the group gives front == back and ends empty. False also means that there was nothing
// to cut.
bool String::trim(CharGroup group)
{
    if (isEmpty() || group < kSpace || group > kNotAlpha) return false;
    auto unitAt = [this](int32 i) -> int32 { return isWide ? buffer16()[i] : buffer8()[i]; };
    auto trimmed = [&](int32 i)
    {
        return isWide ? inGroup(static_cast<char16>(unitAt(i)), group)
                      : inGroup(static_cast<char8>(unitAt(i)), group);
    };
    int32 front = 0;
    // A zero unit stops the front scan, though it is in the negative groups; the back scan has no
    // such stop.
    while (front < length() && unitAt(front) != 0 && trimmed(front))
        ++front;
    int32 back = length();
    while (back > front && trimmed(back - 1))
        --back;
    if (front == 0 && back == length()) return false;
    // The end is cut first: cutting the front would shift the text, and back was measured before
    // that.
    spliceUnits(back, length() - back, nullptr, 0);
    spliceUnits(0, front, nullptr, 0);
    return true;
}

bool String::setChar8(int32 index, char8 c)
{
    if (index < 0) return false;
    if (c == 0 && index == length()) return true;
    // Convert before growing, so that a character that cannot be stored changes nothing.
    char16 unit = 0;
    if (isWide && c != 0 && !unitOfChar(c, unit)) return false;
    return storeCharAt(index, c == 0, c, unit);
}

bool String::setChar16(int32 index, char16 c)
{
    if (index < 0) return false;
    if (c == 0 && index == length()) return true;
    char8 byte = 0;
    // An 8-bit string is not widened here, unlike in append: a unit without a single-byte form is
    // refused.
    if (!isWide && !byteOfUnit(c, byte)) return false;
    return storeCharAt(index, c == 0, byte, c);
}

// Takes the character in both widths and stores the one that fits the string. At or past the end
// the string grows to index + 1 for a character, but only to index for a terminator: with length
// 3, a character at 5 gives length 6 and a zero at 5 gives length 5.
bool String::storeCharAt(int32 index, bool isTerminator, char8 byte, char16 unit)
{
    if (index >= length())
    {
        int32 newLength = isTerminator ? index : index + 1;
        if (!resize(newLength, isWide, true)) return false;
        setLength(newLength);
        if (isTerminator) return true;
    }
    if (!buffer) return false;
    if (isWide)
        buffer16()[index] = unit;
    else
        buffer8()[index] = byte;
    // A zero inside the text ends it early, so the length has to be refreshed.
    if (isTerminator) updateLength();
    return true;
}

void String::toLower(int32 index)
{
    if (!buffer || index < 0 || index >= length()) return;
    if (isWide)
        buffer16()[index] = toLower16(buffer16()[index]);
    else
        buffer8()[index] = toLower8(buffer8()[index]);
}

void String::toUpper(int32 index)
{
    if (!buffer || index < 0 || index >= length()) return;
    if (isWide)
        buffer16()[index] = toUpper16(buffer16()[index]);
    else
        buffer8()[index] = toUpper8(buffer8()[index]);
}

// On 8-bit text only A to Z change; wide text goes to the platform as one run, not unit by unit as
// in toLower(index).
void String::toLower()
{
    if (!buffer) return;
    if (isWide)
        Platform::lowerCaseText(buffer16(), static_cast<size_t>(length()));
    else
        std::transform(buffer8(), buffer8() + length(), buffer8(), toLower8);
}

void String::toUpper()
{
    if (!buffer) return;
    if (isWide)
        Platform::upperCaseText(buffer16(), static_cast<size_t>(length()));
    else
        std::transform(buffer8(), buffer8() + length(), buffer8(), toUpper8);
}

} // namespace Quelmarsh
