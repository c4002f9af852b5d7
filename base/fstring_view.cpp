/*
 * Gives read access to text that lives elsewhere and copies ranges of it out. The constructors
 * store a pointer, a length and a width without duplicating the text, so the source must outlive
 * the object. The view and character functions answer only for the matching width, whereas copyTo8
 * and copyTo16 convert through a temporary String when the widths differ.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"
#include "base/fvariant.h"
#include "base/istring.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

using namespace StringDetail;

ConstString::ConstString(const char8* text, int32 length)
    : buffer(const_cast<char8*>(text)), len(0), isWide(0)
{
    // A negative length measures up to the terminator; any other is taken as given.
    if (text) setLength(length < 0 ? length8(text) : length);
}

ConstString::ConstString(const char16* text, int32 length)
    : buffer(const_cast<char16*>(text)), len(0), isWide(1)
{
    if (text) setLength(length < 0 ? length16(text) : length);
}

ConstString::ConstString(const ConstString& other, int32 offset, int32 length)
    : buffer(nullptr), len(0), isWide(other.isWide)
{
    offset = std::max(offset, 0);
    int32 available = other.length() - offset;
    // An offset at or past the end gives an empty text that keeps the other's width.
    if (!other.buffer || available <= 0) return;
    size_t unitSize = other.isWide ? sizeof(char16) : sizeof(char8);
    // The offset counts characters and the pointer moves in bytes: offset 3 in wide text moves it
    // by 6.
    buffer = static_cast<char8*>(other.buffer) + static_cast<size_t>(offset) * unitSize;
    // The length is cut to what is left: offset 2 and length 10 on six characters give 4.
    setLength(length < 0 ? available : std::min(length, available));
}

ConstString::ConstString(const FVariant& variant) : buffer(nullptr), len(0), isWide(0)
{
    if (variant.getKind() == FVariant::kString8 && variant.getString8())
    {
        buffer = const_cast<char8*>(variant.getString8());
        setLength(length8(variant.getString8()));
    }
    else if (variant.getKind() == FVariant::kString16)
    {
        // The width follows the variant's kind even when its text is null.
        isWide = 1;
        if (variant.getString16())
        {
            buffer = const_cast<char16*>(variant.getString16());
            setLength(length16(variant.getString16()));
        }
    }
}

const char8* ConstString::text8()
{
    return view8();
}

const char16* ConstString::text16()
{
    return view16();
}

const char16* ConstString::text()
{
    // A narrow string gives the empty wide text here, because nothing is converted.
    return text16();
}

char8 ConstString::getChar8(int32 index)
{
    // 0 stands for a wide string, a missing buffer and an index out of range alike.
    return !isWide && buffer && index >= 0 && index < length() ? buffer8()[index] : 0;
}

char16 ConstString::getChar16(int32 index)
{
    return isWide && buffer && index >= 0 && index < length() ? buffer16()[index] : 0;
}

const char8* ConstString::view8() const
{
    // The result is never null, so callers can pass it on without a check.
    return !isWide && buffer ? buffer8() : kEmpty8;
}

const char16* ConstString::view16() const
{
    return isWide && buffer ? buffer16() : kEmpty16;
}

int32 ConstString::copyTo8(char8* dest, int32 index, int32 n) const
{
    if (!dest) return 0;
    index = std::max(index, 0);
    if (!buffer || index >= length())
    {
        dest[0] = 0;
        return 0;
    }
    if (isWide)
    {
        String converted(*this);
        if (!converted.convertToMultiByte(0)) return 0;
        // The whole text was converted first, so index and n count units of the converted text.
        return converted.copyTo8(dest, index, n);
    }
    int32 count = length() - index;
    // A negative n copies to the end. With length 5, index 3 and n 10 the count is 2, and dest
    // needs room for 3 characters with the terminator.
    if (n >= 0) count = std::min(count, n);
    std::memcpy(dest, buffer8() + index, static_cast<size_t>(count));
    dest[count] = 0;
    return count;
}

int32 ConstString::copyTo16(char16* dest, int32 index, int32 n) const
{
    if (!dest) return 0;
    index = std::max(index, 0);
    if (!buffer || index >= length())
    {
        dest[0] = 0;
        return 0;
    }
    if (!isWide)
    {
        String converted(*this);
        if (!converted.toWideString(0)) return 0;
        return converted.copyTo16(dest, index, n);
    }
    int32 count = length() - index;
    if (n >= 0) count = std::min(count, n);
    std::memcpy(dest, buffer16() + index, static_cast<size_t>(count) * sizeof(char16));
    dest[count] = 0;
    return count;
}

void ConstString::copyTo(IStringResult* result) const
{
    if (!result) return;
    if (!isWide)
    {
        result->setText(view8());
        return;
    }
    // A result object that also offers IString gets the wide text unconverted; others get a narrow
    // conversion.
    if (IString* string = queryInterfaceOf<IString>(result))
    {
        string->setText16(view16());
        string->release();
        return;
    }
    String converted(*this);
    converted.convertToMultiByte(0);
    result->setText(converted.text8());
}

void ConstString::copyTo(IString& string) const
{
    if (isWide)
        string.setText16(view16());
    else
        string.setText8(view8());
}

bool ConstString::extract(String& result, int32 index, int32 n) const
{
    index = std::max(index, 0);
    // Nothing to extract: result keeps its old text.
    if (!buffer || index >= length()) return false;
    int32 count = length() - index;
    if (n >= 0) count = std::min(count, n);
    if (isWide)
    {
        const char16* start = buffer16() + index;
        if (start != result.rawBuffer()) result.assign(start, boundedLength16(start, count), false);
    }
    else
    {
        const char8* start = buffer8() + index;
        if (start != result.rawBuffer()) result.assign(start, boundedLength8(start, count), false);
    }
    return true;
}

} // namespace Quelmarsh
