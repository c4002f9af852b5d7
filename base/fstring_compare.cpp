/*
 * Orders, matches and hashes strings in both widths. The compare calls end in compareAt, which
 * settles empty strings first, picks the byte or UTF-16 routine when both sides share a width, and
 * otherwise widens the 8-bit side and calls itself again. naturalCompare, startsWith, endsWith and
 * firstDifferentIndex widen in the same way before they look at the text, while contains rests on
 * findNext. The static comparisons wrap raw pointers with terminated and run the same loops.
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

// 8-bit comparisons answer the difference of the first differing bytes (read
// unsigned, the terminator included), as the C library's do; n < 0 compares all.
int32 compareBytes(Units<char8> a, Units<char8> b, int32 n, bool caseInsensitive)
{
    for (int32 i = 0; n < 0 || i < n; ++i)
    {
        uint8 x = byteValue(a.at(i));
        uint8 y = byteValue(b.at(i));
        if (caseInsensitive)
        {
            x = byteValue(ConstString::toLower8(static_cast<char8>(x)));
            y = byteValue(ConstString::toLower8(static_cast<char8>(y)));
        }
        // Equal zeros end both texts, so a shared terminator answers 0 even when n is larger. Case
        // folds downwards here: '_' (95) against 'A' (65, folded to 97) gives -2, while the
        // case-sensitive answer is 30.
        if (x != y || x == 0) return int32(x) - int32(y);
    }
    return 0;
}

// Walks to the first difference or the end of b. A text that is a prefix of the other sorts first:
// "ab" against "abc" stops at 2, where a has ended, and answers -1. Otherwise the answer is the
// difference of the raw UTF-16 units.
int32 compareUnits(Units<char16> a, Units<char16> b)
{
    int32 i = 0;
    while (a.at(i) == b.at(i) && !b.endsAt(i))
        ++i;
    if (a.endsAt(i)) return b.endsAt(i) ? 0 : -1;
    if (b.endsAt(i)) return 1;
    return int32(a.at(i)) - int32(b.at(i));
}

// A negative n compares nothing and answers 0, so compareWide sends n < 0 to the other overload.
int32 compareUnits(Units<char16> a, Units<char16> b, int32 n)
{
    for (int32 i = 0; i < n; ++i)
    {
        if (a.endsAt(i)) return b.endsAt(i) ? 0 : -1;
        if (a.at(i) != b.at(i)) return b.endsAt(i) ? 1 : int32(a.at(i)) - int32(b.at(i));
    }
    return 0;
}

// Units before the terminator, at most n (n < 0: all).
int32 textCount(Units<char16> text, int32 n)
{
    int32 count = 0;
    while ((n < 0 || count < n) && !text.endsAt(count))
        ++count;
    return count;
}

// Each side is cut at its own terminator or at n first, because compareFolded takes explicit
// lengths.
int32 compareUnitsFolded(Units<char16> a, Units<char16> b, int32 n)
{
    if (n == 0) return 0;
    return Platform::compareFolded(a.text, static_cast<size_t>(textCount(a, n)), b.text,
                                   static_cast<size_t>(textCount(b, n)));
}

int32 compareWide(Units<char16> a, Units<char16> b, int32 n, bool caseInsensitive)
{
    if (caseInsensitive) return compareUnitsFolded(a, b, n);
    return n < 0 ? compareUnits(a, b) : compareUnits(a, b, n);
}

bool isAsciiDigit(int32 unit)
{
    return unit >= '0' && unit <= '9';
}

int32 upperAscii(int32 unit)
{
    return unit >= 'a' && unit <= 'z' ? unit - 32 : unit;
}

// Natural order: runs of digits compare by value, then by their leading zeros.
template <class Char>
int32 naturalOrder(Units<Char> a, Units<Char> b, bool caseSensitive)
{
    auto unit = [](Units<Char> text, int32 i) { return static_cast<int32>(text.at(i)); };
    int32 i = 0;
    int32 j = 0;
    while (!a.endsAt(i))
    {
        if (b.endsAt(j)) return 1;
        if (isAsciiDigit(unit(a, i)) && isAsciiDigit(unit(b, j)))
        {
            // The value is compared without building a number, so long runs cannot overflow: once
            // zeros are skipped, the run with more digits is larger, and equal lengths are settled
            // by the first differing digit. "file10" against "file9" has 2 digits against 1 and
            // answers 1.
            int32 zerosA = 0, zerosB = 0, digitsA = 0, digitsB = 0;
            while (unit(a, i + zerosA) == '0')
                ++zerosA;
            while (unit(b, j + zerosB) == '0')
                ++zerosB;
            while (isAsciiDigit(unit(a, i + zerosA + digitsA)))
                ++digitsA;
            while (isAsciiDigit(unit(b, j + zerosB + digitsB)))
                ++digitsB;
            if (digitsA != digitsB) return digitsA - digitsB;
            for (int32 k = 0; k < digitsA; ++k)
                if (int32 difference = unit(a, i + zerosA + k) - unit(b, j + zerosB + k)) return difference;
            // Zeros decide as soon as the values tie, before the text behind the run is looked at:
            // "a01b" against "a1c" answers 1 here, although b sorts before c.
            if (zerosA != zerosB) return zerosA - zerosB;
            i += zerosA + digitsA;
            j += zerosB + digitsB;
            continue;
        }
        int32 x = unit(a, i);
        int32 y = unit(b, j);
        if (!caseSensitive)
        {
            // Folds upwards, unlike compareBytes, so '_' (95) sorts after the ASCII letters in
            // this mode.
            x = upperAscii(x);
            y = upperAscii(y);
        }
        if (x != y) return x - y;
        ++i;
        ++j;
    }
    return b.endsAt(j) ? 0 : -1;
}

// Wraps a pointer whose length is unknown: kMaxLength is only an upper limit and the terminating
// zero ends the text. Null becomes a text of length 0.
template <class Char>
Units<Char> terminated(const Char* text)
{
    return {text, text ? ConstString::kMaxLength : 0};
}

} // namespace

bool ConstString::testChar8(int32 index, char8 c) const
{
    if (index < 0) return false;
    // Positions at or past the end act as the terminator, so only c == 0 matches there.
    if (!buffer || index >= length()) return c == 0;
    if (!isWide) return buffer8()[index] == c;
    char16 unit;
    return c != 0 && unitOfChar(c, unit) && buffer16()[index] == unit;
}

bool ConstString::testChar16(int32 index, char16 c) const
{
    if (index < 0) return false;
    if (!buffer || index >= length()) return c == 0;
    if (c == 0) return false;
    if (isWide) return buffer16()[index] == c;
    char8 byte;
    return byteOfUnit(c, byte) && buffer8()[index] == byte;
}

int32 ConstString::compare(const ConstString& other, int32 n, CompareMode mode) const
{
    return compareAt(0, other, n, mode);
}

int32 ConstString::compare(const ConstString& other, CompareMode mode) const
{
    return compare(other, -1, mode);
}

// n == 0 is tested first, so it answers 0 even for an empty side. An empty string sorts before a
// filled one, a negative index counts as 0, and a positive index at or past the end answers -1.
int32 ConstString::compareAt(int32 index, const ConstString& other, int32 n, CompareMode mode) const
{
    if (n == 0) return 0;
    if (other.isEmpty()) return isEmpty() ? 0 : 1;
    if (isEmpty()) return -1;
    bool caseInsensitive = mode != kCaseSensitive;
    if (isWide == other.isWide)
    {
        index = std::max(index, 0);
        if (index > 0 && index >= length()) return -1;
        if (!isWide)
            return compareBytes({buffer8() + index, length() - index}, {other.buffer8(), other.length()}, n,
                                caseInsensitive);
        return compareWide({buffer16() + index, length() - index}, {other.buffer16(), other.length()}, n,
                           caseInsensitive);
    }
    // After widening, index and n count UTF-16 units. An 8-bit side that does not widen sorts
    // after the wide one from either direction: -1 when it is other, 1 when it is *this.
    String converted;
    if (isWide) return widen(other, converted) ? compareAt(index, converted, n, mode) : -1;
    return widen(*this, converted) ? converted.compareAt(index, other, n, mode) : 1;
}

int32 ConstString::naturalCompare(const ConstString& other, CompareMode mode) const
{
    if (other.isEmpty()) return isEmpty() ? 0 : 1;
    if (isEmpty()) return -1;
    bool caseSensitive = mode == kCaseSensitive;
    if (isWide == other.isWide)
    {
        if (!isWide)
            return naturalOrder<char8>({buffer8(), length()}, {other.buffer8(), other.length()},
                                       caseSensitive);
        return naturalOrder<char16>({buffer16(), length()}, {other.buffer16(), other.length()},
                                    caseSensitive);
    }
    // A side that does not convert counts as empty.
    String converted;
    bool widened = widen(isWide ? other : *this, converted);
    Units<char16> wideSide =
        isWide ? Units<char16>{buffer16(), length()} : Units<char16>{other.buffer16(), other.length()};
    Units<char16> convertedSide{widened ? converted.view16() : u"", widened ? converted.length() : 0};
    // *this stays on the left whichever side was converted, so the sign keeps its meaning.
    return isWide ? naturalOrder(wideSide, convertedSide, caseSensitive)
                  : naturalOrder(convertedSide, wideSide, caseSensitive);
}

bool ConstString::startsWith(const ConstString& other, CompareMode mode) const
{
    // An empty prefix matches only an empty string; endsWith keeps the same rule.
    if (other.isEmpty()) return isEmpty();
    if (isEmpty() || length() < other.length()) return false;
    if (isWide != other.isWide)
    {
        String converted;
        if (!widen(isWide ? other : *this, converted)) return false;
        return isWide ? startsWith(converted, mode) : converted.startsWith(other, mode);
    }
    return compareAt(0, other, other.length(), mode) == 0;
}

bool ConstString::endsWith(const ConstString& other, CompareMode mode) const
{
    if (other.isEmpty()) return isEmpty();
    if (isEmpty() || length() < other.length()) return false;
    if (isWide != other.isWide)
    {
        String converted;
        if (!widen(isWide ? other : *this, converted)) return false;
        return isWide ? endsWith(converted, mode) : converted.endsWith(other, mode);
    }
    return compareAt(length() - other.length(), other, other.length(), mode) == 0;
}

bool ConstString::contains(const ConstString& other, CompareMode mode) const
{
    return findNext(0, other, -1, mode, -1) >= 0;
}

int32 ConstString::firstDifferentIndex(const ConstString& other, CompareMode mode) const
{
    if (isWide != other.isWide)
    {
        String converted;
        if (!widen(isWide ? other : *this, converted)) return -1;
        return isWide ? firstDifferentIndex(converted, mode) : converted.firstDifferentIndex(other, mode);
    }
    int32 shorter = std::min(length(), other.length());
    bool caseInsensitive = mode != kCaseSensitive;
    // The loop includes the position shorter, where the ended side reads as 0: "abc" against
    // "abcd" compares 0 with 'd' at 3 and answers 3. Equal texts run through and answer -1.
    for (int32 i = 0; i <= shorter; ++i)
    {
        bool differ;
        if (isWide)
        {
            char16 x = i < length() && buffer ? buffer16()[i] : 0;
            char16 y = i < other.length() && other.buffer ? other.buffer16()[i] : 0;
            differ = caseInsensitive ? toLower16(x) != toLower16(y) : x != y;
        }
        else
        {
            char8 x = i < length() && buffer ? buffer8()[i] : 0;
            char8 y = i < other.length() && other.buffer ? other.buffer8()[i] : 0;
            differ = caseInsensitive ? toLower8(x) != toLower8(y) : x != y;
        }
        if (differ) return i;
    }
    return -1;
}

int32 ConstString::strcmp16(const char16* a, const char16* b)
{
    return compareUnits(terminated(a), terminated(b));
}

// A negative n answers 0 here, whereas strnicmp16 takes it as the whole text.
int32 ConstString::strncmp16(const char16* a, const char16* b, int32 n)
{
    return compareUnits(terminated(a), terminated(b), n);
}

int32 ConstString::stricmp16(const char16* a, const char16* b)
{
    return compareUnitsFolded(terminated(a), terminated(b), -1);
}

int32 ConstString::strnicmp16(const char16* a, const char16* b, int32 n)
{
    return compareUnitsFolded(terminated(a), terminated(b), n);
}

int32 ConstString::strnatcmp8(const char8* a, const char8* b, bool caseSensitive)
{
    // Null sorts before a text, even an empty one, and two nulls are equal.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return naturalOrder(terminated(a), terminated(b), caseSensitive);
}

int32 ConstString::strnatcmp16(const char16* a, const char16* b, bool caseSensitive)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return naturalOrder(terminated(a), terminated(b), caseSensitive);
}

uint32 ConstString::hashString8(const char8* text, uint32 tableSize)
{
    if (!text || tableSize == 0) return 0;
    // Reducing at each step keeps the result below tableSize, which must not be 0 for the
    // remainder. "ab" with a table of 100 gives 97, then (97 * 64 + 98) % 100 = 6.
    uint32 hash = 0;
    // Bytes add as signed values, so bytes above 127 wrap around.
    for (; *text; ++text)
        hash = (hash * 64 + static_cast<uint32>(static_cast<int32>(static_cast<int8>(*text)))) % tableSize;
    return hash;
}

// For pure ASCII text this equals hashString8 with the same tableSize, as units below 128 add the
// same values. Higher units add unsigned.
uint32 ConstString::hashString16(const char16* text, uint32 tableSize)
{
    if (!text || tableSize == 0) return 0;
    uint32 hash = 0;
    for (; *text; ++text)
        hash = (hash * 64 + static_cast<uint32>(*text)) % tableSize;
    return hash;
}

} // namespace Quelmarsh
