/*
 * Carries text between strings and PlatformString objects in both directions. Going out, wide text
 * is copied unit by unit when the result is mutable or no encoding is named; other text is decoded
 * from its bytes. Coming in, the current width of the String decides the form, and the new text is
 * built in a separate block that take adopts only on success, so a failure leaves the old text in
 * place.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"
#include "base/platform/encoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

using namespace StringDetail;

namespace
{

// Decodes bytes into a platform string; false when they are not valid in the encoding.
bool appendDecoded(PlatformString& string, uint32 encoding, const char8* bytes, size_t count)
{
    // Also covers the null pointer that a wide string without a buffer passes.
    if (count == 0) return true;
    if (encoding == kCFStringEncodingUnicode && count % sizeof(char16) == 0)
    {
        string.units.append(reinterpret_cast<const char16*>(bytes), count / sizeof(char16));
        return true;
    }
    // One unit for each input byte, which is enough for UTF-8: three bytes give one unit, four
    // give two.
    std::u16string decoded(count, u'\0');
    int64 units = Platform::decodeText(encoding, bytes, count, decoded.data(), count);
    if (units < 0) return false;
    string.units.append(decoded.data(), static_cast<size_t>(units));
    return true;
}

uint32 eightBitEncoding(uint32 encoding)
{
    return encoding == kCFStringEncodingInvalidId ? kCFStringEncodingASCII : encoding;
}

} // namespace

std::unique_ptr<PlatformString> ConstString::toCFStringRef(uint32 encoding, bool isMutable) const
{
    auto string = std::make_unique<PlatformString>();
    string->isMutable = isMutable;
    bool valid;
    if (isWide && (isMutable || encoding == kCFStringEncodingInvalidId))
    {
        string->units.assign(view16(), static_cast<size_t>(length()));
        valid = true;
    }
    else if (isWide)
        valid = appendDecoded(*string, encoding, static_cast<const char8*>(buffer),
                              buffer ? static_cast<size_t>(length()) * sizeof(char16) : 0);
    else
        valid = appendDecoded(*string, eightBitEncoding(encoding), view8(), std::strlen(view8()));
    if (!valid) string.reset();
    return string;
}

bool String::fromCFStringRef(const PlatformString* string, uint32 encoding)
{
    if (!string || string->units.empty()) return false;
    const std::u16string& units = string->units;
    size_t count = units.size();
    // Allows up to 536,870,911 units for both widths and keeps the size sums below from
    // overflowing.
    if (static_cast<size_t>(2) * count + 1 > static_cast<size_t>(kMaxLength)) return false;
    if (!isWide)
    {
        // Room for two bytes per unit and a terminator; a character the encoding lacks fails.
        uint32 target = eightBitEncoding(encoding);
        // The block may be larger than the room so the encoder can finish, but the result is held
        // to the room: four euro signs in UTF-8 take 12 bytes, over the 8 allowed, and fail.
        size_t room = 2 * count;
        size_t capacity = std::max(room, Platform::maxBytesPerUnit(target) * count);
        auto* block = static_cast<char8*>(std::malloc(capacity + 1));
        if (!block) return false;
        int64 written = Platform::encodeText(target, units.data(), count, block, capacity, 0);
        if (written < 0 || static_cast<size_t>(written) > room)
        {
            std::free(block);
            return false;
        }
        block[written] = 0;
        take(block, false);
        return true;
    }
    // The zeroed extra unit is the terminator by which take finds the length, and it pads an odd
    // number of encoded bytes.
    auto* block = static_cast<char16*>(std::calloc(count + 1, sizeof(char16)));
    if (!block) return false;
    int64 written;
    if (encoding == kCFStringEncodingInvalidId || encoding == kCFStringEncodingUnicode)
    {
        std::memcpy(block, units.data(), count * sizeof(char16));
        written = static_cast<int64>(count);
    }
    else
        // The bytes of another encoding fill the UTF-16 block; missing characters become blanks.
        written = Platform::encodeText(encoding, units.data(), count, reinterpret_cast<char8*>(block),
                                       count * sizeof(char16), ' ');
    if (written <= 0)
    {
        std::free(block);
        return false;
    }
    take(block, true);
    return true;
}

} // namespace Quelmarsh
