/*
 * Turns raw path bytes into printable text by taking one piece at a time from the front. A decoder
 * measures the valid UTF-8 sequence there, and its length and code point decide whether the piece
 * is copied, given a short escape or written as hex. Each round removes exactly the piece it
 * handled, so the loop ends and no byte is dropped.
 */
#include "framework/filesystem/paths/printablepath.h"

#include <cstdint>

namespace Quelmarsh
{
namespace
{

// The length of the valid UTF-8 sequence at the start of the bytes (no overlong forms,
// no surrogates, nothing above U+10FFFF), 0 when there is none.
size_t utf8SequenceLength(std::string_view bytes, char32_t& codePoint)
{
    // Reads the first byte unchecked, so the bytes must not be empty. On a result of 0 the code
    // point may be half built and must not be used.
    const auto lead = static_cast<uint8_t>(bytes[0]);
    size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < minimum || surrogate || codePoint > 0x10FFFF ? 0 : length;
}

bool isControl(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

void appendHex(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char byte : bytes)
    {
        // A plain char may be negative; the unsigned value keeps both table indexes within 0 to
        // 15.
        const auto value = static_cast<uint8_t>(byte);
        out += "\\x";
        out += kDigits[value >> 4];
        out += kDigits[value & 0x0F];
    }
}

} // namespace

std::string printablePath(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty())
    {
        char32_t codePoint = 0;
        const size_t length = utf8SequenceLength(bytes, codePoint);
        // Only one byte is given up on a bad sequence, so the next can start afresh: E2 82 41
        // gives \xE2\x82A.
        const std::string_view piece = bytes.substr(0, length == 0 ? 1 : length);
        if (length == 0)
            appendHex(out, piece);
        else if (codePoint == U'\\')
            out += "\\\\";
        else if (codePoint == U'\n')
            out += "\\n";
        else if (codePoint == U'\t')
            out += "\\t";
        else if (codePoint == U'\r')
            out += "\\r";
        else if (isControl(codePoint))
            appendHex(out, piece);
        else
            out += piece;
        bytes.remove_prefix(piece.size());
    }
    return out;
}

} // namespace Quelmarsh
