/*
 * Compares 16-byte ids, fills them at random and converts them to and from text. The plain form is
 * 32 hex digits in byte order, and the braced form groups the same digits with dashes. Both
 * readers check the total length before they decode digit pairs, and print writes the four 32-bit
 * words instead.
 */
#include "base/fuid.h"

#include "base/platform/random_uuid.h"

#include <cstdio>
#include <cstring>

namespace Quelmarsh
{

namespace
{

// Reads one pair of characters the way "%2x" does; a pair without a number gives 0.
uint8 readHexPair(const char8* pair)
{
    // sscanf skips leading blanks, so the terminated copy keeps it from reading on into the next
    // pair: a blank and 7 give 7 whatever follows.
    char8 text[3] = {pair[0], pair[1], 0};
    unsigned int value = 0;
    if (std::sscanf(text, "%2x", &value) != 1) return 0;
    return static_cast<uint8>(value);
}

// Writes two digits per byte, high half first, so 0x4F becomes 4F. The caller adds the terminator.
void writeHexBytes(char8* out, const uint8* bytes, int count)
{
    static const char8 digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i)
    {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
}

// Character position of the first digit of each byte in the braced form.
constexpr int kRegistryPositions[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

} // namespace

bool FUID::isValid() const
{
    for (uint8 byte : data)
        if (byte != 0) return true;
    return false;
}

bool FUID::operator==(const FUID& other) const
{
    return std::memcmp(data, other.data, sizeof data) == 0;
}

bool FUID::operator<(const FUID& other) const
{
    // Words are stored most significant byte first, so this order equals comparing the four words
    // as unsigned numbers.
    return std::memcmp(data, other.data, sizeof data) < 0;
}

bool FUID::generate()
{
    // Filled apart from data, so that a failure cannot leave a half-written id.
    uint8 fresh[16];
    if (!Platform::makeRandomUuid(fresh)) return false;
    std::memcpy(data, fresh, sizeof data);
    return true;
}

void FUID::toString(char8* buffer) const
{
    if (!buffer) return;
    writeHexBytes(buffer, data, 16);
    buffer[32] = 0;
}

bool FUID::fromString(const char8* text)
{
    if (!text || std::strlen(text) != 32) return false;
    for (int i = 0; i < 16; ++i)
        data[i] = readHexPair(text + 2 * i);
    return true;
}

void FUID::toRegistryString(char8* buffer) const
{
    if (!buffer) return;
    char8* out = buffer;
    *out++ = '{';
    writeHexBytes(out, data, 4);
    // writeHexBytes moves only its own copy of the pointer, so out is advanced here by two
    // characters per byte.
    out += 8;
    *out++ = '-';
    writeHexBytes(out, data + 4, 2);
    out += 4;
    *out++ = '-';
    writeHexBytes(out, data + 6, 2);
    out += 4;
    *out++ = '-';
    writeHexBytes(out, data + 8, 2);
    out += 4;
    *out++ = '-';
    writeHexBytes(out, data + 10, 6);
    out += 12;
    *out++ = '}';
    *out = 0;
}

bool FUID::fromRegistryString(const char8* text)
{
    if (!text || std::strlen(text) != 38) return false;
    // Separators are skipped, not compared: byte 4 is read at position 10, just after the dash at
    // 9.
    for (int i = 0; i < 16; ++i)
        data[i] = readHexPair(text + kRegistryPositions[i]);
    return true;
}

void FUID::print(int32 style, char8* buffer, int32 size) const
{
    const char8* format;
    switch (style)
    {
    case 0:
        format = "INLINE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    case 1:
        format = "DECLARE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    case 2:
        format = "FUID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    default:
        format = "DECLARE_CLASS_IID (Interface, 0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    }
    if (buffer && size > 0)
    {
        std::snprintf(buffer, static_cast<size_t>(size), format, getLong1(), getLong2(), getLong3(),
                      getLong4());
        return;
    }
    // The longest pattern comes to 77 characters, so it fits with its terminator.
    char8 work[128];
    std::snprintf(work, sizeof work, format, getLong1(), getLong2(), getLong3(), getLong4());
    std::printf("%s\n", work);
}

} // namespace Quelmarsh
