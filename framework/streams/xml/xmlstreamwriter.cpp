/*
 * Builds tags as bytes in one shared line buffer and sends each to the stream once it is finished.
 * beginStartTag empties the buffer, the attribute and text calls add to it, and closeStartTag
 * completes the tag and hands it to flushLine, which indents, writes and empties it. Comments,
 * numbers and writeText bypass the buffer, so they come out ahead of a tag still being built. The
 * depth is a bare counter and names are not matched, so callers must pair start and end calls
 * themselves.
 */
#include "framework/streams/xml/xmlstreamwriter.h"

#include "base/fstring.h"
#include "framework/streams/xml/xmlescape.h"

#include <charconv>
#include <cstring>

namespace Quelmarsh
{

namespace
{

void putText(Buffer& buffer, const char8* text)
{
    buffer.put(text, uint32(std::strlen(text)));
}

// printf's "%.50g", without the locale's decimal sign.
void putDouble(Buffer& buffer, double value)
{
    // Fifty significant digits with sign, point and exponent stay under 60 characters, so the
    // conversion cannot run out of room. Trailing zeros are dropped: 0.5 gives "0.5".
    char8 digits[128];
    auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 50);
    buffer.put(digits, uint32(result.ptr - digits));
}

template <class Integer>
void putInteger(Buffer& buffer, Integer value)
{
    // The longest value, -9223372036854775808, takes 20 characters.
    char8 digits[24];
    auto result = std::to_chars(digits, digits + sizeof(digits), value);
    buffer.put(digits, uint32(result.ptr - digits));
}

} // namespace

XmlStreamWriter::XmlStreamWriter(IBStream* stream) : target(stream)
{
    if (target) target->addRef();
}

XmlStreamWriter::~XmlStreamWriter()
{
    if (target) target->release();
}

void XmlStreamWriter::write(const void* bytes, uint32 length)
{
    if (!target || length == 0) return;
    int32 written = 0;
    target->write(bytes, int32(length), &written);
}

void XmlStreamWriter::write(const char8* text)
{
    write(text, uint32(std::strlen(text)));
}

void XmlStreamWriter::writeLineEnd()
{
    if (!compact) write("\r\n");
}

void XmlStreamWriter::writeHeader(bool utf8)
{
    if (utf8)
    {
        // The byte-order mark has to lead, so text already in the line is dropped; the other
        // branch keeps it, ahead of the declaration.
        line.setFillSize(0);
        putText(line, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    }
    else
        putText(line, "<?xml version=\"1.0\"?>");
    write(line.bytes(), line.getFillSize());
    writeLineEnd();
    line.setFillSize(0);
}

void XmlStreamWriter::flushLine(int32 atDepth)
{
    if (line.getFillSize() == 0) return;
    for (int32 i = 0; i < atDepth; ++i)
        write(threeSpaces ? "   " : "\t");
    write(line.bytes(), line.getFillSize());
    writeLineEnd();
    line.setFillSize(0);
}

void XmlStreamWriter::writeElement(const char8* name, int32 kind)
{
    beginStartTag(name);
    closeStartTag(kind);
}

void XmlStreamWriter::beginStartTag(const char8* name)
{
    line.setFillSize(0);
    line.put('<');
    putText(line, name ? name : "");
}

void XmlStreamWriter::addAttribute(const char8* name, const char8* value)
{
    line.put(' ');
    putText(line, name ? name : "");
    putText(line, "=\"");
    // A null value becomes an empty one, name="", rather than leaving the attribute out.
    escapeXmlText(line, value ? value : "", false);
    line.put('"');
}

void XmlStreamWriter::addAttribute(const char8* name, const char16* value)
{
    line.put(' ');
    putText(line, name ? name : "");
    putText(line, "=\"");
    escapeXmlText16(line, value ? value : u"");
    line.put('"');
}

void XmlStreamWriter::addAttribute(const char8* name, int64 value)
{
    line.put(' ');
    putText(line, name ? name : "");
    putText(line, "=\"");
    putInteger(line, value);
    line.put('"');
}

void XmlStreamWriter::addAttribute(const char8* name, uint64 value)
{
    line.put(' ');
    putText(line, name ? name : "");
    putText(line, "=\"");
    putInteger(line, value);
    line.put('"');
}

void XmlStreamWriter::addAttribute(const char8* name, double value)
{
    line.put(' ');
    putText(line, name ? name : "");
    putText(line, "=\"");
    putDouble(line, value);
    line.put('"');
}

void XmlStreamWriter::appendUtf8(const char16* text)
{
    String converted(text);
    if (converted.toMultiByte(65001)) line.put(converted.text8(), uint32(converted.length()));
}

void XmlStreamWriter::appendText(const char16* text, bool escape)
{
    if (!text || !*text) return;
    if (escape)
        escapeXmlText16(line, text);
    else
        appendUtf8(text);
}

void XmlStreamWriter::closeStartTag(int32 kind)
{
    // Taken before the increment, so that the tag is indented at its own level: at depth 1, "<a>"
    // gets one TAB and what it contains gets two.
    const int32 before = depth;
    if (kind == kEmpty)
        putText(line, "/>");
    else
    {
        line.put('>');
        ++depth;
    }
    flushLine(before);
}

void XmlStreamWriter::writeEndTag(const char8* name, bool leaveCompact)
{
    // Lowered first so that the end tag lines up with its start tag: called at depth 2, it is
    // indented once.
    --depth;
    // Text added by appendText since the last flush is discarded here; call flushLine first to
    // keep it.
    line.setFillSize(0);
    putText(line, "</");
    putText(line, name ? name : "");
    line.put('>');
    flushLine(compact ? 0 : depth);
    if (compact && leaveCompact)
    {
        // flushLine has just run in compact mode and left out the line end, so it is written here.
        compact = false;
        write("\r\n");
    }
}

void XmlStreamWriter::writeNewLine()
{
    write("\r\n");
}

void XmlStreamWriter::writeComment(const char16* text)
{
    String converted(text ? text : u"");
    converted.toMultiByte(65001);
    write("<!-- ");
    write(converted.text8(), uint32(converted.length()));
    write(" -->");
    writeLineEnd();
}

void XmlStreamWriter::writeNumber(int64 value)
{
    // A separate buffer, so that a tag being built in the line is left alone.
    Buffer digits;
    putInteger(digits, value);
    write(digits.bytes(), digits.getFillSize());
}

void XmlStreamWriter::writeNumber(double value)
{
    Buffer digits;
    putDouble(digits, value);
    write(digits.bytes(), digits.getFillSize());
}

void XmlStreamWriter::writeText(const char16* text)
{
    Buffer escaped;
    if (escapeXmlText16(escaped, text)) write(escaped.bytes(), escaped.getFillSize());
}

void XmlStreamWriter::writeText(const char8* text)
{
    Buffer escaped;
    if (escapeXmlText(escaped, text, true)) write(escaped.bytes(), escaped.getFillSize());
}

} // namespace Quelmarsh
