/*
 * Turns bytes into Base64 text and back, three bytes to four characters. The static functions do
 * the conversion with one alphabet and a reverse table computed from it at compile time, so both
 * directions agree on every character. The const members forward to them, replace the caller's
 * output and answer true even for text that could not be decoded in full.
 */
#include "registry/encoding/base64encoding.h"

#include <array>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> makeDecodeTable()
{
    std::array<int, 256> table{};
    // Zero cannot mark a missing character, because it is the value of 'A'.
    table.fill(kNotInAlphabet);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<int, 256> kDecodeTable = makeDecodeTable();

} // namespace

std::string Base64Encoding::encode(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    if (!bytes || count == 0) return text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const std::uint32_t group =
            (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    if (const std::size_t rest = count - i; rest != 0)
    {
        // The absent low bytes count as zero bits: "f" (0x66) gives the values 25 and 32, so
        // "Zg==".
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) group |= std::uint32_t(bytes[i + 1]) << 8;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::vector<std::uint8_t> Base64Encoding::decode(const char* text, std::size_t length)
{
    std::vector<std::uint8_t> bytes;
    if (!text || length % 4 != 0) return bytes;
    bytes.assign(length / 4 * 3, 0);
    std::size_t whole = 0; // bytes complete; bytes[whole] may hold the upper bits of the next
    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] == '=') break;
        // Where char is signed, a byte above 0x7F would index before the table without the cast.
        const int value = kDecodeTable[static_cast<unsigned char>(text[i])];
        if (value == kNotInAlphabet) return bytes; // the reserved length stays
        const auto bits = static_cast<std::uint8_t>(value);
        switch (i % 4)
        {
        case 0:
            bytes[whole] = std::uint8_t(bits << 2);
            break;
        case 1:
            // Completes one byte and starts the next: "Zm" (25, 38) completes 0x66 and leaves 0x60
            // waiting.
            bytes[whole++] |= std::uint8_t(bits >> 4);
            if (whole < bytes.size()) bytes[whole] = std::uint8_t((bits & 0x0F) << 4);
            break;
        case 2:
            bytes[whole++] |= std::uint8_t(bits >> 2);
            if (whole < bytes.size()) bytes[whole] = std::uint8_t((bits & 0x03) << 6);
            break;
        default:
            bytes[whole++] |= bits;
            break;
        }
    }
    // Drops a started byte: "Zg==" reserves three bytes but completes one.
    bytes.resize(whole);
    return bytes;
}

bool Base64Encoding::decode(const char* text, std::size_t length, std::string& bytes) const
{
    const std::vector<std::uint8_t> decoded = decode(text, length);
    bytes.assign(decoded.begin(), decoded.end());
    return true;
}

bool Base64Encoding::encode(const std::uint8_t* bytes, std::size_t length, std::string& text) const
{
    text = encode(bytes, length);
    return true;
}

} // namespace Quelmarsh::ServiceRegistry
