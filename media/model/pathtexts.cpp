/*
 * Helpers that check and rewrite names and texts. They keep no state, and the path test works on a
 * native copy, so the caller's path stays as it was.
 */
#include "media/model/pathtexts.h"

#include "framework/filesystem/paths/fnpath.h"
#include "system/fs/namerules.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

bool isInsideDotFolder(IPath2* path)
{
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, path);
    if (!copy) return false;
    bool inside = false;
    // Tests the last name, then cuts it off and tests the one before it: with folders a, .b and c
    // the second pass ends at .b.
    do
    {
        String name(copy->getName());
        if (!name.isEmpty() && name.getChar16(0) == u'.')
        {
            inside = true;
            break;
        }
    } while (copy->removeLastName());
    copy->release();
    return inside;
}

bool isValidPlainName(const char8* text)
{
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length < 1 || length > 63) return false;
    for (size_t i = 0; i < length; ++i)
    {
        // Unsigned, or bytes from 128 up could turn negative and be refused as control characters.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 32 || std::strchr("*./:<>?\"\\|", byte)) return false;
    }
    if (text[0] == ' ' || text[length - 1] == ' ') return false;
    return FS::isPortableFileName(text) && FS::isValidNativeName(text);
}

std::string toHexText(const uint8* bytes, size_t count)
{
    static constexpr char8 digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

void replaceNonAsciiCharacters(String& text, char8 fill)
{
    // Widened first, so that with the fill '_' an é becomes one '_' rather than one per encoded
    // byte.
    text.toWideString();
    for (int32 i = 0; i < text.length(); ++i)
        if (text.getChar16(i) >= 128)
            text.setChar16(i, static_cast<char16>(static_cast<unsigned char>(fill)));
    text.convertToMultiByte();
}

} // namespace Quelmarsh::QmMedia
