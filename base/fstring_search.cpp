/*
 * Finds and counts text or single characters in strings, forwards and backwards, with or without
 * regard to case. The public functions first bring both sides to one width, calling themselves or
 * the sibling overload again after a conversion, and then hand raw buffers to templates that loop
 * over start positions. Results of a search are unit indexes, with -1 for not found or not
 * convertible. Counting is built on findNext.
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

bool unitsMatch(const char8* at, const char8* other, int32 count, bool caseInsensitive)
{
    for (int32 i = 0; i < count; ++i)
        if (caseInsensitive ? ConstString::toLower8(at[i]) != ConstString::toLower8(other[i])
                            : at[i] != other[i])
            return false;
    return true;
}

// With case ignored, the whole run goes to compareFolded in one call, while the 8-bit version
// folds byte by byte.
bool unitsMatch(const char16* at, const char16* other, int32 count, bool caseInsensitive)
{
    if (caseInsensitive)
        return Platform::compareFolded(at, static_cast<size_t>(count), other, static_cast<size_t>(count)) ==
               0;
    return std::equal(at, at + count, other);
}

template <class Char>
bool charsMatch(Char a, Char b, bool caseInsensitive)
{
    if (!caseInsensitive) return a == b;
    if constexpr (sizeof(Char) == 1)
        return ConstString::toLower8(a) == ConstString::toLower8(b);
    else
        return ConstString::toLower16(a) == ConstString::toLower16(b);
}

// Start positions of findNext end here: a match may begin at endIndex and run past it.
int32 endBound(int32 endIndex, int32 length)
{
    // With length 10, endIndex 3 gives 4, so starts 0 to 3 are tried; a negative endIndex, or one
    // of 10 or more, gives 10.
    return endIndex >= 0 && endIndex < length ? endIndex + 1 : length;
}

template <class Char>
int32 searchForward(const Char* text, int32 length, int32 start, int32 end, const Char* other, int32 count,
                    bool caseInsensitive)
{
    // The second condition makes the match fit in the text; once the pattern is longer than the
    // rest, no later start can succeed.
    for (int32 at = std::max(start, 0); at < end && length - at >= count; ++at)
        if (unitsMatch(text + at, other, count, caseInsensitive)) return at;
    return -1;
}

template <class Char>
int32 searchBackward(const Char* text, int32 length, int32 start, const Char* other, int32 count,
                     bool caseInsensitive)
{
    // A start outside the text means the last unit. The first position is then held back so that
    // the pattern fits: "bc" in "abcabc" from -1 begins at 4. A pattern longer than the text makes
    // it negative, and the result is -1.
    int32 from = start >= 0 && start < length ? start : length - 1;
    for (int32 at = std::min(from, length - count); at >= 0; --at)
        if (unitsMatch(text + at, other, count, caseInsensitive)) return at;
    return -1;
}

template <class Char>
int32 charForward(const Char* text, int32 start, int32 end, Char c, bool caseInsensitive)
{
    for (int32 at = std::max(start, 0); at < end; ++at)
        if (charsMatch(text[at], c, caseInsensitive)) return at;
    return -1;
}

template <class Char>
int32 charBackward(const Char* text, int32 length, int32 start, Char c, bool caseInsensitive)
{
    // For an empty text, at begins at -1 and nothing is read.
    for (int32 at = start >= 0 && start < length ? start : length - 1; at >= 0; --at)
        if (charsMatch(text[at], c, caseInsensitive)) return at;
    return -1;
}

int32 patternCount(const ConstString& other, int32 n)
{
    // A negative n means the whole pattern; a larger n is capped so that matching stays inside it.
    return n >= 0 ? std::min(n, other.length()) : other.length();
}

} // namespace

int32 ConstString::findNext(int32 startIndex, const ConstString& other, int32 n, CompareMode mode,
                            int32 endIndex) const
{
    // The 8-bit side is widened and the search repeated with equal widths. When that side is this
    // string, the indexes passed in and returned apply to the widened copy.
    if (isWide != other.isWide)
    {
        String converted;
        if (!widen(isWide ? other : *this, converted)) return -1;
        return isWide ? findNext(startIndex, converted, n, mode, endIndex)
                      : converted.findNext(startIndex, other, n, mode, endIndex);
    }
    int32 count = patternCount(other, n);
    if (count <= 0 || !buffer) return -1;
    int32 end = endBound(endIndex, length());
    // Any mode other than kCaseSensitive ignores case.
    bool caseInsensitive = mode != kCaseSensitive;
    if (isWide)
        return searchForward(buffer16(), length(), startIndex, end, other.buffer16(), count, caseInsensitive);
    return searchForward(buffer8(), length(), startIndex, end, other.buffer8(), count, caseInsensitive);
}

int32 ConstString::findNext(int32 startIndex, char8 c, CompareMode mode, int32 endIndex) const
{
    if (isWide)
    {
        char16 unit;
        // A zero, or a byte that does not convert to exactly one unit, cannot be searched for in
        // wide text.
        if (c == 0 || !unitOfChar(c, unit)) return -1;
        return findNext(startIndex, unit, mode, endIndex);
    }
    if (!buffer) return -1;
    return charForward(buffer8(), startIndex, endBound(endIndex, length()), c, mode != kCaseSensitive);
}

int32 ConstString::findNext(int32 startIndex, char16 c, CompareMode mode, int32 endIndex) const
{
    if (!isWide)
    {
        char8 byte;
        if (!byteOfUnit(c, byte)) return -1;
        return findNext(startIndex, byte, mode, endIndex);
    }
    if (!buffer) return -1;
    return charForward(buffer16(), startIndex, endBound(endIndex, length()), c, mode != kCaseSensitive);
}

// A caller stepping back with the last result minus 1 must stop at result 0, because a startIndex
// of -1 begins again at the end.
int32 ConstString::findPrev(int32 startIndex, const ConstString& other, int32 n, CompareMode mode) const
{
    if (isWide != other.isWide)
    {
        String converted;
        if (!widen(isWide ? other : *this, converted)) return -1;
        return isWide ? findPrev(startIndex, converted, n, mode)
                      : converted.findPrev(startIndex, other, n, mode);
    }
    int32 count = patternCount(other, n);
    if (count <= 0 || isEmpty()) return -1;
    bool caseInsensitive = mode != kCaseSensitive;
    if (isWide)
        return searchBackward(buffer16(), length(), startIndex, other.buffer16(), count, caseInsensitive);
    return searchBackward(buffer8(), length(), startIndex, other.buffer8(), count, caseInsensitive);
}

int32 ConstString::findPrev(int32 startIndex, char8 c, CompareMode mode) const
{
    if (isEmpty()) return -1;
    if (isWide)
    {
        char16 unit;
        if (c == 0 || !unitOfChar(c, unit)) return -1;
        return findPrev(startIndex, unit, mode);
    }
    return charBackward(buffer8(), length(), startIndex, c, mode != kCaseSensitive);
}

int32 ConstString::findPrev(int32 startIndex, char16 c, CompareMode mode) const
{
    if (isEmpty()) return -1;
    if (!isWide)
    {
        char8 byte;
        if (!byteOfUnit(c, byte)) return -1;
        return findPrev(startIndex, byte, mode);
    }
    return charBackward(buffer16(), length(), startIndex, c, mode != kCaseSensitive);
}

int32 ConstString::countOccurrences(char8 c, int32 startIndex, CompareMode mode) const
{
    if (isWide)
    {
        char16 unit;
        // Returned here because findNext would answer -1 as well, and the count would come out as
        // 0. So -1 means that c has no form in this width, and 0 that it does not occur.
        if (c == 0 || !unitOfChar(c, unit)) return -1;
        return countOccurrences(unit, startIndex, mode);
    }
    int32 count = 0;
    // "banana" with 'a' stops at 1, 3 and 5 and gives 3. After the match at 5 the next start
    // equals the length, so findNext returns -1 and ends the loop.
    for (int32 at = findNext(startIndex, c, mode); at >= 0; at = findNext(at + 1, c, mode))
        ++count;
    return count;
}

int32 ConstString::countOccurrences(char16 c, int32 startIndex, CompareMode mode) const
{
    if (!isWide)
    {
        char8 byte;
        // The sibling overload gets a char8 and finds isWide false, so it counts directly and does
        // not call back.
        if (!byteOfUnit(c, byte)) return -1;
        return countOccurrences(byte, startIndex, mode);
    }
    int32 count = 0;
    for (int32 at = findNext(startIndex, c, mode); at >= 0; at = findNext(at + 1, c, mode))
        ++count;
    return count;
}

} // namespace Quelmarsh
