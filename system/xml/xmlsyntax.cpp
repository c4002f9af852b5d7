/*
 * Holds the character rules of the XML writer: which bytes turn into entities and which element
 * names and comments are refused. The tables are ASCII and matched byte by byte, so the bytes of
 * longer UTF-8 characters pass unchanged.
 */
#include "system/xml/xmlsyntax.h"

namespace Quelmarsh::Xml
{

namespace
{
const char* entityOf(char byte)
{
    switch (byte)
    {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    // Written as references because a parser turns plain line breaks and tabs in attribute values
    // into blanks.
    case '\n':
        return "&#10;";
    case '\t':
        return "&#x9;";
    case '\r':
        return "&#xD;";
    default:
        return nullptr;
    }
}

constexpr Core::StringView kRefusedFirst = "-.0123456789";
constexpr Core::StringView kRefusedAnywhere = " !\"#$%&'()*+,/;<=>?@[]\\^`{}|~";
} // namespace

void appendEscaped(Core::String& out, Core::StringView text)
{
    // Copy unescaped runs whole; most texts hold no special byte at all.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char* entity = entityOf(text[i]);
        if (!entity) continue;
        // For "a<b" this appends "a" and then the entity, and the last append below adds "b".
        out.append(text, runStart, i - runStart);
        out.append(entity);
        runStart = i + 1;
    }
    out.append(text, runStart, text.size() - runStart);
}

bool isRefusedElementName(Core::StringView name)
{
    // An empty name passes here, and so does a colon, which prefixed names need.
    if (!name.empty() && kRefusedFirst.find(name.front()) != Core::StringView::npos) return true;
    return name.find_first_of(kRefusedAnywhere) != Core::StringView::npos;
}

bool isRefusedComment(Core::StringView text)
{
    // A final '-' would run into the closing "-->" and form "--->".
    return text.ends_with('-') || text.find("--") != Core::StringView::npos;
}

} // namespace Quelmarsh::Xml
