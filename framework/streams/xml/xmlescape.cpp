/*
 * Escapes text for XML in two ways: 8-bit text through a table derived from the reference entries
 * or the four basic names, and UTF-16 text through the basic names alone.
 */
#include "framework/streams/xml/xmlescape.h"

#include "base/fbuffer.h"
#include "base/fstring.h"
#include "framework/streams/xml/xmlreferencetable.h"

#include <cstdio>
#include <cstring>

namespace Quelmarsh
{

namespace
{

struct EscapeNames
{
    EscapeNames()
    {
        // Rows are taken in order: several share the Mac code 0xFF, and "thorn", the last of them,
        // keeps the place. It decodes to 0xFF in the Mac column again.
        for (const XmlReferenceTable::Entry& entry : XmlReferenceTable::entries)
            if (entry.escape || entry.macCode >= 0x80) names[entry.macCode] = entry.name;
    }
    const char8* names[256] = {};
};

const EscapeNames& escapeNames()
{
    static const EscapeNames table;
    return table;
}

const char8* basicName(uint8 byte)
{
    switch (byte)
    {
    case '"':
        return "quot";
    case '&':
        return "amp";
    case '<':
        return "lt";
    case '>':
        return "gt";
    default:
        return nullptr;
    }
}

bool putReference(Buffer& buffer, const char8* name)
{
    return buffer.put('&') && buffer.put(name, uint32(std::strlen(name))) && buffer.put(';');
}

} // namespace

const char8* XmlEscapeTable::nameOf(uint8 byte)
{
    return escapeNames().names[byte];
}

bool escapeXmlText(Buffer& buffer, const char8* text, bool basicOnly)
{
    if (!text) return false;
    const EscapeNames& table = escapeNames();
    const char8* run = text; // unescaped bytes go out in one piece
    // No loop condition, because the terminator must still flush the last run. For "a<b" the "<"
    // sends out "a" and its reference, and the final zero sends out "b".
    for (const char8* at = text;; ++at)
    {
        const uint8 byte = uint8(*at);
        const char8* name = nullptr;
        char8 numeric[8] = {};
        if (byte == 0)
            ;
        else if (basicOnly)
            name = basicName(byte);
        else if ((name = table.names[byte]) == nullptr && byte >= 0x80)
        {
            // Byte 0xE3 has no name and becomes "#xe3"; name points into this turn's array and is
            // used before the turn ends.
            std::snprintf(numeric, sizeof(numeric), "#x%x", unsigned(byte));
            name = numeric;
        }
        if (byte != 0 && !name) continue;
        if (at > run) buffer.put(run, uint32(at - run));
        if (byte == 0) return true;
        putReference(buffer, name);
        run = at + 1;
    }
}

bool escapeXmlText16(Buffer& buffer, const char16* text)
{
    if (!text) return false;
    String escaped;
    escaped.assign(u"");
    for (const char16* at = text; *at; ++at)
    {
        // The range test must precede the cast: U+0122 cut to 8 bits would be 0x22, a double
        // quote.
        const char8* name = *at < 0x80 ? basicName(uint8(*at)) : nullptr;
        if (!name)
        {
            escaped.append(*at);
            continue;
        }
        escaped.append(u'&');
        escaped.append(name);
        escaped.append(u';');
    }
    if (escaped.isEmpty()) return true;
    // UTF-8 needs at most three bytes per UTF-16 unit. This is computed before the conversion,
    // while length still counts units.
    buffer.grow(buffer.getFillSize() + uint32(escaped.length()) * 3);
    if (!escaped.toMultiByte(65001)) return false;
    return buffer.put(escaped.text8(), uint32(escaped.length()));
}

} // namespace Quelmarsh
