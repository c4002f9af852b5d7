#pragma once

#include "base/fbuffer.h"
#include "framework/streams/ibstream.h"

namespace Quelmarsh
{

// A light XML writer over a plug-in byte stream, without element stack: its depth
// follows the start and end calls it is given. Lines end in CR LF and are indented
// by one TAB per level (three spaces with setThreeSpaceIndent); in compact mode tags
// get no line ends and end tags no indentation. Numbers are written the same in
// every locale. Holds a reference on the stream. One thread at a time.
class XmlStreamWriter
{
public:
    enum ElementKind : int32
    {
        kOpen = 0,  // "<name>", one level deeper
        kEmpty = 1, // "<name/>"
    };

    explicit XmlStreamWriter(IBStream* stream);
    ~XmlStreamWriter();
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    // With utf8 the byte-order mark and a declaration with encoding="utf-8" replace the
    // line; without, a plain declaration is added to it. Then the line goes out.
    void writeHeader(bool utf8);
    // Writes the line at the depth and empties it; nothing when it is empty.
    void flushLine(int32 depth);
    void writeElement(const char8* name, int32 kind);
    void beginStartTag(const char8* name);
    // name="value"; 8-bit values get the full escaping, UTF-16 values the basic one.
    void addAttribute(const char8* name, const char8* value);
    void addAttribute(const char8* name, const char16* value);
    void addAttribute(const char8* name, int64 value);
    void addAttribute(const char8* name, uint64 value);
    void addAttribute(const char8* name, double value);
    // UTF-16 text as UTF-8, escaped or not.
    void appendText(const char16* text, bool escape);
    void closeStartTag(int32 kind);
    // With leaveCompact, compact mode ends after the tag.
    void writeEndTag(const char8* name, bool leaveCompact);
    void writeNewLine();
    void writeComment(const char16* text);
    // Numbers and text straight to the stream, without line end.
    void writeNumber(int64 value);
    void writeNumber(double value);
    void writeText(const char16* text);
    void writeText(const char8* text);

    void setCompact(bool on) { compact = on; }
    bool isCompact() const { return compact; }
    void setThreeSpaceIndent(bool on) { threeSpaces = on; }
    int32 getDepth() const { return depth; }

private:
    void write(const void* bytes, uint32 length);
    void write(const char8* text);
    void writeLineEnd();
    void appendUtf8(const char16* text);

    IBStream* target;
    int32 depth = 0;
    Buffer line;
    bool compact = false;
    bool threeSpaces = false;
};

} // namespace Quelmarsh
