/*
 * Converts text between 8-bit code pages and UTF-16, for raw buffers and for a String in place.
 * The two static functions fill a caller's buffer and count the terminator in what they report as
 * written. The String methods decode or encode into a new malloc block, fit it, and swap it for
 * buffer only when the conversion worked. text8, text16, getChar8 and getChar16 build on these and
 * can change the string's width as a side effect.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"
#include "base/platform/encoding.h"
#include "base/platform/unicode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Quelmarsh
{

using namespace StringDetail;

namespace
{

// buffer is released with std::free, so the blocks that become buffer must come from malloc, not
// new[].
struct FreeBlock
{
    void operator()(void* block) const { std::free(block); }
};
template <class Char>
using Block = std::unique_ptr<Char[], FreeBlock>;

template <class Char>
Block<Char> allocateUnits(size_t count)
{
    return Block<Char>(static_cast<Char*>(std::malloc(count * sizeof(Char))));
}

// Shrinks a block to count units and a terminator.
template <class Char>
Block<Char> fitBlock(Block<Char> block, size_t count)
{
    // The block must have room for count + 1 units.
    block[count] = 0;
    if (void* fitted = std::realloc(block.get(), (count + 1) * sizeof(Char)))
    {
        // realloc has already taken over the old block, so it must be let go here, not freed
        // again. If realloc fails, the old block is still valid and merely larger.
        block.release();
        block.reset(static_cast<Char*>(fitted));
    }
    return block;
}

} // namespace

// Answers the units written plus the terminator, or 0 for empty or failed input; a null dest only
// asks for that count. charCount leaves out the terminator, so dest needs charCount + 1 units:
// "abc" with charCount 3 puts the zero in dest[3] and answers 4.
int32 ConstString::multiByteToWideString(char16* dest, const char8* source, int32 charCount, uint32 codePage)
{
    if (!source || source[0] == 0)
    {
        if (dest && charCount > 0) dest[0] = 0;
        return 0;
    }
    size_t bytes = std::strlen(source);
    uint32 encoding = encodingOfCodePage(codePage);
    // One unit per byte is always room enough; decode straight into a large destination.
    if (dest && charCount > 0 && static_cast<size_t>(charCount) >= bytes)
    {
        int64 units = Platform::decodeText(encoding, source, bytes, dest, bytes);
        if (units <= 0) return 0;
        dest[units] = 0;
        return static_cast<int32>(units + 1);
    }
    auto decoded = allocateUnits<char16>(bytes);
    if (!decoded) return 0;
    int64 units = Platform::decodeText(encoding, source, bytes, decoded.get(), bytes);
    if (units <= 0) return 0;
    if (!dest) return static_cast<int32>(units + 1);
    // A destination that is too small gets the start of the text: "hello" with charCount 2 stores
    // "he" and a zero and answers 3.
    units = std::min<int64>(units, std::max(charCount, 0));
    if (units == 0) return 0;
    std::memcpy(dest, decoded.get(), static_cast<size_t>(units) * sizeof(char16));
    dest[units] = 0;
    return static_cast<int32>(units + 1);
}

int32 ConstString::wideStringToMultiByte(char8* dest, const char16* source, int32 charCount, uint32 codePage)
{
    if (!source) return 0;
    int32 units = length16(source);
    uint32 encoding = encodingOfCodePage(codePage);
    // The size query answers an upper bound without a terminator, not the exact size: 4 units at
    // up to 3 bytes each give 12.
    if (!dest)
        return static_cast<int32>(
            std::min<size_t>(Platform::maxBytesPerUnit(encoding) * static_cast<size_t>(units),
                             static_cast<size_t>(kMaxLength)));
    int64 written = Platform::encodeText(encoding, source, static_cast<size_t>(units), dest,
                                         static_cast<size_t>(std::max(charCount, 0)));
    if (written < 0)
    {
        dest[0] = 0;
        return 0;
    }
    dest[written] = 0;
    return written > 0 ? length8(dest) + 1 : 0;
}

bool String::wideFromMultiByte(const char8* text, int32 n, uint32 codePage)
{
    if (isWide) return true;
    if (!text || n <= 0)
    {
        // Nothing to convert: the result is an empty wide string (an 8-bit block
        // would not be a valid UTF-16 text).
        freeBuffer();
        isWide = 1;
        return true;
    }
    size_t bytes = std::strlen(text);
    auto block = allocateUnits<char16>(bytes + 1);
    if (!block) return false;
    int64 units = Platform::decodeText(encodingOfCodePage(codePage), text, bytes, block.get(), bytes);
    if (units <= 0) return false;
    units = std::min<int64>(units, static_cast<int64>(n) + 1);
    block = fitBlock(std::move(block), static_cast<size_t>(units));
    // Freed only now: text can be this very buffer, as in toWideString, and the failure exits
    // above must leave the string as it was.
    std::free(buffer);
    buffer = block.release();
    isWide = 1;
    updateLength();
    return true;
}

bool String::toWideString(uint32 codePage)
{
    if (isWide) return true;
    if (isEmpty())
    {
        freeBuffer();
        isWide = 1;
        return true;
    }
    return wideFromMultiByte(buffer8(), length(), codePage);
}

// Leaves an empty wide string wide, whereas convertToMultiByte switches it to 8-bit.
bool String::toMultiByte(uint32 codePage)
{
    if (!isWide || isEmpty()) return true;
    return convertToMultiByte(codePage);
}

bool String::convertToMultiByte(uint32 codePage)
{
    if (!isWide)
    {
        if (codePage == kCP_Default || isEmpty()) return true;
        // Another code page: re-encode through UTF-16.
        if (!wideFromMultiByte(buffer8(), length(), kCP_Default)) return false;
    }
    if (isEmpty())
    {
        freeBuffer();
        isWide = 0;
        return true;
    }
    int32 units = boundedLength16(buffer16(), length());
    uint32 encoding = encodingOfCodePage(codePage);
    size_t bound = Platform::maxBytesPerUnit(encoding) * static_cast<size_t>(units);
    auto block = allocateUnits<char8>(bound + 1);
    if (!block) return false;
    int64 written =
        Platform::encodeText(encoding, buffer16(), static_cast<size_t>(units), block.get(), bound);
    if (written <= 0) return false;
    block = fitBlock(std::move(block), static_cast<size_t>(written));
    std::free(buffer);
    buffer = block.release();
    isWide = 0;
    updateLength();
    return true;
}

// Converts the string itself, so pointers taken earlier from its text are no longer valid once the
// width changes.
const char8* String::text8()
{
    if (isWide && !isEmpty()) toMultiByte(kCP_Default);
    return view8();
}

const char16* String::text16()
{
    if (!isWide && !isEmpty()) toWideString(kCP_Default);
    return view16();
}

// index counts bytes of the default code page, since the whole text is converted first. Mixing
// this with getChar16 on a filled string converts it back and forth.
char8 String::getChar8(int32 index)
{
    text8();
    return ConstString::getChar8(index);
}

char16 String::getChar16(int32 index)
{
    text16();
    return ConstString::getChar16(index);
}

bool String::normalize(int32 form)
{
    if (!isWide) return false;
    if (!buffer) return true;
    // Normalizing can change the length, so the result is built apart and then assigned.
    std::u16string normalized;
    if (!Platform::normalizeText(buffer16(), static_cast<size_t>(length()), form, normalized) ||
        normalized.empty())
        return false;
    assign(normalized.data(), static_cast<int32>(normalized.size()), true);
    return true;
}

} // namespace Quelmarsh
