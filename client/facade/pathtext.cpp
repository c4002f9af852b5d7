/*
 * Turns a path object into UTF-8 text or into a native copy. The text route reads the path's
 * UTF-16 units into a fixed buffer, joins surrogate pairs into code points and encodes them one by
 * one. The copy route goes through IPath2, so a path without that interface gives null.
 */
#include "client/facade/pathtext.h"

#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh::Obrinet
{

namespace
{

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        // The low six bits go into the trailing byte and the rest into the lead byte: 0xE9 gives
        // 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

// Converted here rather than through the code-page conversion: the scan-state cache
// makes its key this way on every question.
std::string utf8TextOf(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return {};
    std::string text;
    for (const char16* unit = buffer; *unit; ++unit)
    {
        char32_t code = *unit;
        // Looking at unit[1] stays inside the text, as at worst it is the closing zero. The pair
        // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and ++unit steps over its second
        // half.
        if (code >= 0xD800 && code < 0xDC00 && unit[1] >= 0xDC00 && unit[1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (*++unit - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD; // a lone surrogate
        appendUtf8(text, code);
    }
    return text;
}

IPtr<FNPath> nativeCopyOf(IPath* path)
{
    if (!path) return {};
    IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
    if (!full) return {};
    FNPath* native = nullptr;
    FNPath::fromInterface(native, full.get());
    return owned(native);
}

} // namespace Quelmarsh::Obrinet
