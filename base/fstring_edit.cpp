/*
 * Edits text by ranges. Inserting, replacing, removing and most appending go through spliceUnits,
 * which moves the tail, copies the new units and sets the length; repeated characters are filled
 * in directly, and appending to an empty string is an assignment. Before that, the public methods
 * bring both sides to one width: 16-bit text widens an 8-bit string, and 8-bit text is converted
 * first when the string is wide. They answer *this even when nothing was changed.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

using namespace StringDetail;

namespace
{

// A negative n means the whole text; a larger n is cut, so 10 on a text of 4 gives 4.
int32 viewCount(const ConstString& other, int32 n)
{
    return n < 0 ? other.length() : std::min(n, other.length());
}

// Gives an empty text where there is no buffer, so that replace sees a text with no units and
// removes the range; a null pointer would make it return early.
const char8* viewText8(const ConstString& other)
{
    return other.rawBuffer() ? static_cast<const char8*>(other.rawBuffer()) : kEmpty8;
}

const char16* viewText16(const ConstString& other)
{
    return other.rawBuffer() ? static_cast<const char16*>(other.rawBuffer()) : kEmpty16;
}

} // namespace

// index, removed and count are in units of the string's present width, the new units must already
// have that width, and index + removed must not pass the length. Example: "abcd" with index 1,
// removed 2 and "xyz" gets a new length of 5; the tail "d" moves from 3 to 4 and the result is
// "axyzd".
bool String::spliceUnits(int32 index, int32 removed, const void* units, int32 count)
{
    size_t unit = isWide ? sizeof(char16) : sizeof(char8);
    int32 oldLength = length();
    // int64 keeps the sum from overflowing before the limit is tested.
    int64 newLength = int64(oldLength) - removed + count;
    if (newLength > kMaxLength) return false;
    // A part of the own text is copied away before the buffer moves.
    void* saved = nullptr;
    const auto* source = static_cast<const char8*>(units);
    const auto* own = static_cast<const char8*>(buffer);
    if (count > 0 && own && source >= own && source < own + (size_t(oldLength) + 1) * unit)
    {
        saved = std::malloc(size_t(count) * unit);
        if (!saved) return false;
        std::memcpy(saved, units, size_t(count) * unit);
        units = saved;
    }
    // Reads buffer anew at each use, because resize can move it.
    auto bytes = [this] { return static_cast<char8*>(buffer); };
    size_t tailAt = (size_t(index) + size_t(removed)) * unit;
    size_t tailBytes = (size_t(oldLength) - size_t(index) - size_t(removed)) * unit;
    bool done = true;
    if (newLength > oldLength)
    {
        // Growing needs the room before the tail can move up; memmove is used because the old and
        // new places can overlap.
        done = resize(static_cast<int32>(newLength), isWide);
        if (done) std::memmove(bytes() + (size_t(index) + size_t(count)) * unit, bytes() + tailAt, tailBytes);
    }
    else
    {
        // Shrinking moves the tail first, as the resize afterwards could cut it off. The result of
        // that resize is ignored, since the shorter text already fits.
        if (buffer)
            std::memmove(bytes() + (size_t(index) + size_t(count)) * unit, bytes() + tailAt, tailBytes);
        if (newLength < oldLength) resize(static_cast<int32>(newLength), isWide);
    }
    if (done)
    {
        if (count > 0) std::memcpy(bytes() + size_t(index) * unit, units, size_t(count) * unit);
        setLength(static_cast<int32>(newLength));
        if (buffer) std::memset(bytes() + size_t(newLength) * unit, 0, unit);
    }
    std::free(saved);
    return done;
}

// An empty string just changes its flag, with no decoding. On false the callers give up and add
// nothing.
bool String::widenForAdding()
{
    if (isWide) return true;
    if (!isEmpty()) return wideFromMultiByte(buffer8(), length(), kCP_Default);
    freeBuffer();
    isWide = 1;
    return true;
}

String& String::append(const ConstString& other, int32 n)
{
    if (other.isWideString()) return append(viewText16(other), viewCount(other, n));
    return append(viewText8(other), viewCount(other, n));
}

String& String::append(const char16* text, int32 n)
{
    if (text && text == buffer) return *this;
    if (isEmpty()) return assign(text, n);
    if (!widenForAdding()) return *this;
    int32 count = n >= 0 ? boundedLength16(text, n) : length16(text);
    if (count > 0) spliceUnits(length(), 0, text, count);
    return *this;
}

String& String::append(const char8* text, int32 n)
{
    if (text && text == buffer) return *this;
    if (isEmpty()) return assign(text, n);
    int32 count = n >= 0 ? boundedLength8(text, n) : length8(text);
    if (count <= 0) return *this;
    if (!isWide)
    {
        spliceUnits(length(), 0, text, count);
        return *this;
    }
    // count is in bytes here; the converted text can have fewer units, so its own length is passed
    // on. A text that does not convert adds nothing.
    String converted(text, count);
    if (converted.toWideString(kCP_Default)) append(converted.view16(), converted.length());
    return *this;
}

String& String::append(char8 c, int32 n)
{
    if (n == 1)
    {
        // One character goes through the text overload, which deals with the empty and the wide
        // string.
        const char8 text[2] = {c, 0};
        return append(text, 1);
    }
    if (n < 1) return *this;
    if (isWide)
    {
        char16 unit;
        if (c != 0 && unitOfChar(c, unit)) append(unit, n);
        return *this;
    }
    int32 oldLength = length();
    if (oldLength + int64(n) <= kMaxLength && resize(oldLength + n, false))
    {
        std::memset(buffer8() + oldLength, c, size_t(n));
        setLength(oldLength + n);
    }
    return *this;
}

String& String::append(char16 c, int32 n)
{
    if (n == 1)
    {
        const char16 text[2] = {c, 0};
        return append(text, 1);
    }
    if (n < 2 || !widenForAdding()) return *this;
    int32 oldLength = length();
    if (oldLength + int64(n) <= kMaxLength && resize(oldLength + n, true))
    {
        std::fill_n(buffer16() + oldLength, n, c);
        setLength(oldLength + n);
    }
    return *this;
}

String& String::insertAt(int32 index, const ConstString& other, int32 n)
{
    if (other.isWideString()) return insertAt(index, viewText16(other), viewCount(other, n));
    return insertAt(index, viewText8(other), viewCount(other, n));
}

String& String::insertAt(int32 index, const char16* text, int32 n)
{
    if (index < 0 || index > length() || !widenForAdding()) return *this;
    int32 count = n >= 0 ? boundedLength16(text, n) : length16(text);
    if (count > 0) spliceUnits(index, 0, text, count);
    return *this;
}

String& String::insertAt(int32 index, const char8* text, int32 n)
{
    // index may equal the length, which appends; other values outside the text are ignored.
    if (index < 0 || index > length()) return *this;
    int32 count = n >= 0 ? boundedLength8(text, n) : length8(text);
    if (count <= 0) return *this;
    if (!isWide)
    {
        spliceUnits(index, 0, text, count);
        return *this;
    }
    String converted(text, count);
    if (converted.toWideString(kCP_Default)) insertAt(index, converted.view16(), converted.length());
    return *this;
}

String& String::replace(int32 index, int32 span, const ConstString& other, int32 textCount)
{
    if (other.isWideString()) return replace(index, span, viewText16(other), viewCount(other, textCount));
    return replace(index, span, viewText8(other), viewCount(other, textCount));
}

namespace
{

// The units a range replacement takes away: 0 means nothing happens (a
// replacement never inserts).
int32 replacedSpan(int32 index, int32 span, int32 length)
{
    // A negative or too long span runs to the end: length 6, index 4, span 10 gives 2. An index at
    // the end gives 0.
    if (span < 0 || int64(index) + span > length) return length - index;
    return span;
}

} // namespace

String& String::replace(int32 index, int32 span, const char16* text, int32 textCount)
{
    if (!text || index < 0 || index > length() || !widenForAdding()) return *this;
    int32 removed = replacedSpan(index, span, length());
    if (removed == 0) return *this;
    // A count of 0 is allowed and just removes the range.
    int32 count = textCount >= 0 ? boundedLength16(text, textCount) : length16(text);
    spliceUnits(index, removed, text, count);
    return *this;
}

String& String::replace(int32 index, int32 span, const char8* text, int32 textCount)
{
    if (!text || index < 0 || index > length()) return *this;
    int32 count = textCount >= 0 ? boundedLength8(text, textCount) : length8(text);
    if (isWide)
    {
        String converted(text, count);
        if (!converted.toWideString(kCP_Default)) return *this;
        if (converted.isEmpty()) return remove(index, span);
        return replace(index, span, converted.view16(), converted.length());
    }
    int32 removed = replacedSpan(index, span, length());
    if (removed != 0) spliceUnits(index, removed, text, count);
    return *this;
}

String& String::remove(int32 index, int32 n)
{
    if (isEmpty() || n == 0 || index < 0 || index >= length()) return *this;
    // A negative n, or one that passes the end, removes up to the end: "abcdef" with index 2 and n
    // -1 keeps "ab".
    int32 removed = n >= 0 && int64(index) + n <= length() ? n : length() - index;
    spliceUnits(index, removed, nullptr, 0);
    updateLength();
    return *this;
}

} // namespace Quelmarsh
