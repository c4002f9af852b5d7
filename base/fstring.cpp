/*
 * Storage and ownership of String: construction, assignment and the handing over of whole blocks.
 * Text assignments settle a unit count and end in assignUnits, which has resize size the block,
 * copies the units and then sets the length. Because resize works out the present block size from
 * the old length and stores no new one unless it empties the string, the length is set only after
 * it. Blocks come from malloc, so take and pass can move them without copying.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"
#include "base/istring.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace Quelmarsh
{

using namespace StringDetail;

namespace
{

size_t unitSize(bool wide)
{
    return wide ? sizeof(char16) : sizeof(char8);
}

} // namespace

String::String()
{
    isWide = 1;
}

String::String(const char8* text, int32 n, bool isTerminated)
{
    assign(text, n, isTerminated);
}

String::String(const char16* text, int32 n, bool isTerminated)
{
    // Set before the call, since assign returns without touching the width when n is negative and
    // the text is not marked as terminated.
    isWide = 1;
    assign(text, n, isTerminated);
}

String::String(const char8* text, uint32 codePage, int32 n, bool isTerminated)
{
    if (!text) return;
    // True only when the terminator sits exactly at n, so the caller's text can be converted
    // directly. For "abc", n = 3 gives 3 and matches; n = 2 also gives 3 and goes through the copy
    // below.
    bool terminatedAtN = n >= 0 && static_cast<int32>(strnlen(text, static_cast<size_t>(n) + 1)) == n;
    if (isTerminated && (n < 0 || terminatedAtN))
    {
        n = n < 0 ? length8(text) : n;
        if (n > 0) wideFromMultiByte(text, n, codePage);
        return;
    }
    if (n < 0)
    {
        isWide = 1;
        return;
    }
    // The bytes become the own 8-bit text first, then are converted in place. A
    // terminated text is never read past its terminator.
    assign(text, n, isTerminated);
    if (!buffer)
        isWide = 1;
    else
        wideFromMultiByte(buffer8(), length(), codePage);
}

String::String(const ConstString& other, int32 n)
{
    isWide = other.isWideString();
    assign(other, n);
}

String::String(const String& other) : String(static_cast<const ConstString&>(other), -1) {}

String::String(IString* object)
{
    isWide = 1;
    if (!object) return;
    if (object->isWideString())
        assign(object->getText16());
    else
        assign(object->getText8());
}

String::String(String&& other) noexcept
{
    isWide = other.isWide;
    take(other);
}

String& String::operator=(const String& other)
{
    return assign(other);
}

String& String::operator=(String&& other) noexcept
{
    return moveFrom(other);
}

String::~String()
{
    std::free(buffer);
}

void String::freeBuffer()
{
    std::free(buffer);
    buffer = nullptr;
    len = 0;
}

// Units are not converted when the width changes, and the length field must describe the present
// block on entry. Sizes are compared in bytes: 15 8-bit units and 7 wide ones both take 16, so
// that change keeps the block and only switches the width.
bool String::resize(int32 newLength, bool wide, bool fill)
{
    if (newLength < 0 || newLength > kMaxLength) return false;
    if (newLength == 0)
    {
        freeBuffer();
        isWide = wide;
        return true;
    }
    size_t bytes = (static_cast<size_t>(newLength) + 1) * unitSize(wide);
    if (!buffer)
    {
        void* block = std::malloc(bytes);
        if (!block) return false;
        buffer = block;
        isWide = wide;
        if (wide)
            buffer16()[0] = 0;
        else
            buffer8()[0] = 0;
    }
    else if ((static_cast<size_t>(length()) + 1) * unitSize(isWide) != bytes)
    {
        void* block = std::realloc(buffer, bytes);
        // A failed realloc leaves the old block valid, so text, width and length stay as they
        // were.
        if (!block) return false;
        buffer = block;
    }
    isWide = wide;
    if (wide)
        buffer16()[newLength] = 0;
    else
        buffer8()[newLength] = 0;
    if (fill)
    {
        for (int32 i = length(); i < newLength; ++i)
        {
            if (wide)
                buffer16()[i] = u' ';
            else
                buffer8()[i] = ' ';
        }
    }
    return true;
}

void String::assignUnits(const void* units, int32 count, bool wide)
{
    if (count <= 0)
    {
        freeBuffer();
        isWide = wide;
        return;
    }
    size_t bytes = static_cast<size_t>(count) * unitSize(wide);
    // A part of the own text is copied away before the buffer moves.
    const auto* source = static_cast<const char8*>(units);
    const auto* own = static_cast<const char8*>(buffer);
    void* saved = nullptr;
    // The range takes in the terminator: an 8-bit "hello" spans 6 bytes. Without the copy, realloc
    // could move or shrink the block before memcpy reads from it.
    if (own && source >= own && source < own + (static_cast<size_t>(length()) + 1) * unitSize(isWide))
    {
        saved = std::malloc(bytes);
        if (!saved) return;
        std::memcpy(saved, units, bytes);
        units = saved;
    }
    if (resize(count, wide))
    {
        std::memcpy(buffer, units, bytes);
        setLength(count);
    }
    std::free(saved);
}

String& String::assign(const char8* text, int32 n, bool isTerminated)
{
    if (text && text == buffer) return *this;
    int32 count;
    if (isTerminated)
        count = n >= 0 ? boundedLength8(text, n) : length8(text);
    else if (n < 0)
        return *this;
    else
        count = text ? n : 0;
    assignUnits(text, count, false);
    return *this;
}

String& String::assign(const char16* text, int32 n, bool isTerminated)
{
    if (text && text == buffer) return *this;
    int32 count;
    if (isTerminated)
        count = n >= 0 ? boundedLength16(text, n) : length16(text);
    else if (n < 0)
        return *this;
    else
        count = text ? n : 0;
    assignUnits(text, count, true);
    return *this;
}

String& String::assign(const ConstString& other, int32 n)
{
    if (n < 0) n = other.length();
    // Two null buffers do not count as the same text, so an empty string still takes over the
    // other's width.
    if (other.rawBuffer() && other.rawBuffer() == buffer) return *this;
    if (other.isWideString()) return assign(static_cast<const char16*>(other.rawBuffer()), n, true);
    return assign(static_cast<const char8*>(other.rawBuffer()), n, true);
}

String& String::assign(char8 c, int32 n)
{
    if (n <= 0)
    {
        freeBuffer();
        isWide = 0;
        return *this;
    }
    if (resize(n, false))
    {
        std::memset(buffer, c, static_cast<size_t>(n));
        setLength(n);
    }
    return *this;
}

String& String::assign(char16 c, int32 n)
{
    if (n <= 0)
    {
        freeBuffer();
        isWide = 1;
        return *this;
    }
    if (resize(n, true))
    {
        std::fill_n(buffer16(), n, c);
        setLength(n);
    }
    return *this;
}

bool String::fromUTF8(const char8* text)
{
    // The own buffer, or a part of it, is kept until the conversion has read it.
    void* kept = nullptr;
    const auto* own = static_cast<const char8*>(buffer);
    size_t ownBytes = (static_cast<size_t>(length()) + 1) * unitSize(isWide);
    // Detaching the block keeps freeBuffer from releasing the source. The old text is gone
    // afterwards even when the conversion fails.
    if (text && own && text >= own && text < own + ownBytes) kept = std::exchange(buffer, nullptr);
    freeBuffer();
    isWide = 0;
    bool converted = wideFromMultiByte(text, length8(text), kCP_Utf8);
    std::free(kept);
    return converted;
}

String& String::moveFrom(String& other)
{
    take(other);
    return *this;
}

void String::take(String& other)
{
    // Without this check the string would free its own block and then keep the pointer to it.
    if (&other == this) return;
    std::free(buffer);
    buffer = std::exchange(other.buffer, nullptr);
    len = other.len;
    isWide = other.isWide;
    other.len = 0;
}

void String::swapContent(String& other)
{
    std::swap(buffer, other.buffer);
    // Bit-fields cannot bind to the references std::swap takes, so length and width go through
    // copies.
    uint32 otherLength = other.len;
    uint32 otherWide = other.isWide;
    other.len = len;
    other.isWide = isWide;
    len = otherLength;
    isWide = otherWide;
}

void String::take(void* block, bool wide)
{
    // The own buffer may be handed back in and must then not be freed. The width is set before
    // updateLength, which uses it to choose how to count.
    if (block != buffer) std::free(buffer);
    buffer = block;
    isWide = wide;
    updateLength();
}

// The width stays and the string is left empty; the answer is null when there was no block.
void* String::pass()
{
    len = 0;
    return std::exchange(buffer, nullptr);
}

void String::updateLength()
{
    if (!buffer)
        len = 0;
    else
        setLength(isWide ? length16(buffer16()) : length8(buffer8()));
}

} // namespace Quelmarsh
