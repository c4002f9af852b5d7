/*
 * Runs the escape functions, FXmlWriter and XmlStreamWriter on small inputs and compares the exact
 * bytes they produce, tabs and line ends included. Both writers track their open elements, and
 * that depth sets the indentation of tags. Other checks watch the reference count of the target
 * stream to show when a writer, a clone or an adapter lets go of it.
 */
#include "base/iptr.h"
#include "cm/cmarray.h"
#include "framework/streams/tests/xmltestsupport.h"
#include "framework/streams/xml/fxmlattribute.h"
#include "framework/streams/xml/fxmlwriter.h"
#include "framework/streams/xml/xmlescape.h"
#include "framework/streams/xml/xmlstreamwriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::textOf;

std::string escaped(const char8* text, bool basicOnly)
{
    Buffer buffer;
    EXPECT_TRUE(escapeXmlText(buffer, text, basicOnly));
    return {reinterpret_cast<const char8*>(buffer.bytes()), buffer.getFillSize()};
}

class XmlWriting : public testing::Test
{
protected:
    void SetUp() override { Testing::runXmlStartup(); }

    IPtr<ByteVectorStream> target = owned(new ByteVectorStream);
};

TEST_F(XmlWriting, EscapesBasicOrFullByTheTable)
{
    // Basic escaping covers &, <, > and " and leaves the $. Full escaping uses the table's names
    // and falls back to a hexadecimal reference for a byte without one, such as A0; an apostrophe
    // stays as it is in both.
    EXPECT_EQ(escaped("a&b<c>d\"e$f", true), "a&amp;b&lt;c&gt;d&quot;e$f");
    EXPECT_EQ(escaped("$", false), "&dollar;");
    EXPECT_EQ(escaped("\n\r^`", false), "&nl;&cr;&circ;&grave;");
    EXPECT_EQ(escaped("x\x8Ey", false), "x&eacute;y");
    EXPECT_EQ(escaped("\xA0", false), "&#xa0;");
    EXPECT_EQ(escaped("\xFF", false), "&thorn;");
    EXPECT_EQ(escaped("'plain'", false), "'plain'");
    EXPECT_EQ(escaped("", false), "");

    Buffer untouched;
    // Null text fails and leaves the buffer empty, while the empty text above succeeds.
    EXPECT_FALSE(escapeXmlText(untouched, nullptr, false));
    EXPECT_EQ(untouched.getFillSize(), 0u);

    int32 below0x80 = 0;
    for (int32 byte = 0; byte < 0x80; ++byte)
        below0x80 += XmlEscapeTable::nameOf(uint8(byte)) != nullptr;
    // The nine are & < > " $ ^ ` and the two line end characters, all used above.
    EXPECT_EQ(below0x80, 9);
}

TEST_F(XmlWriting, EscapesUtf16TextBasicallyAndWritesUtf8)
{
    Buffer buffer;
    ASSERT_TRUE(escapeXmlText16(buffer, u"\u00e9<\"&>"));
    EXPECT_EQ(std::string(reinterpret_cast<const char8*>(buffer.bytes()), buffer.getFillSize()),
              "\xC3\xA9&lt;&quot;&amp;&gt;");
    EXPECT_TRUE(escapeXmlText16(buffer, u""));
    EXPECT_FALSE(escapeXmlText16(buffer, nullptr));
}

TEST_F(XmlWriting, WritesOneIndentedLinePerTag)
{
    FXmlWriter writer(target, 0);
    EXPECT_EQ(writer.startElement("a", 0, nullptr, nullptr, false), kResultOk);
    EXPECT_EQ(writer.startElement("b", 0, nullptr, nullptr, false), kResultOk);
    EXPECT_EQ(writer.endElement("a"), kResultFalse); // not the innermost: nothing written
    // The size is taken after the first refusal, so the repeated call shows that a refused end tag
    // writes nothing. The element also stays open, or closing b and a below would fail.
    const size_t before = target->bytes.size();
    EXPECT_EQ(writer.endElement("a"), kResultFalse);
    EXPECT_EQ(target->bytes.size(), before);
    EXPECT_EQ(writer.endElement("b"), kResultOk);
    EXPECT_EQ(writer.endElement("a"), kResultOk);
    EXPECT_EQ(writer.endElement("a"), kResultFalse); // none open
    EXPECT_EQ(textOf(target->bytes), "<a>\r\n\t<b>\r\n\t</b>\r\n</a>\r\n");
}

TEST_F(XmlWriting, WritesTextLinesAndComments)
{
    FXmlWriter writer(target, 0);
    writer.startElement("a", 0, nullptr, nullptr, false);
    // Each line of the text is indented on its own; the empty one between x and y is dropped.
    EXPECT_EQ(writer.writeText("x\n\ny\n", 1), kResultOk);
    EXPECT_EQ(writer.writeText("z", 0), kResultFalse);
    EXPECT_TRUE(writer.writeComment(String("  note \t")));
    // Comment text is trimmed first, so one made of blanks succeeds but writes nothing.
    EXPECT_TRUE(writer.writeComment(String("   ")));
    writer.endElement("a");
    EXPECT_EQ(textOf(target->bytes), "<a>\r\n\tx\r\n\ty\r\n\t<!-- note -->\r\n</a>\r\n");
}

TEST_F(XmlWriting, AttributeFlagsDropEmptyValuesAndEscapeValues)
{
    const char8* names[] = {"k", "e", "q"};
    const char8* values[] = {"a\"b", "", "$"};
    // Without kEscapeValues a value goes out as given, quotes included, so the caller has to pass
    // it escaped. With the flag full escaping applies, as the $ shows.
    const struct
    {
        uint32 flags;
        const char* line;
    } cases[] = {
        {0, "<t k=\"a\"b\" e=\"\" q=\"$\"/>\r\n"},
        {FXmlWriter::kOmitEmptyAttributes, "<t k=\"a\"b\" q=\"$\"/>\r\n"},
        {FXmlWriter::kEscapeValues, "<t k=\"a&quot;b\" e=\"\" q=\"&dollar;\"/>\r\n"},
    };
    for (const auto& test : cases)
    {
        IPtr<ByteVectorStream> out = owned(new ByteVectorStream);
        FXmlWriter writer(out, test.flags);
        EXPECT_EQ(writer.startElement("t", 3, names, values, true), kResultOk);
        EXPECT_EQ(writer.getDepth(), 0);
        EXPECT_EQ(textOf(out->bytes), test.line);
    }
}

TEST_F(XmlWriting, WideAttributesGoOutInTheSystemCodePage)
{
    FXmlWriter writer(target, 0);
    CmArray attributes;
    attributes.setOwnership(CmContainer::kOwned);
    attributes.add(new FXmlAttribute(String(u"n"), String(u"\u00e9")));
    EXPECT_TRUE(writer.writeStartTag(String(u"t"), attributes, true));
    // The UTF-16 value becomes the single byte 8E, the one that the escape test above names
    // eacute.
    EXPECT_EQ(textOf(target->bytes), "<t n=\"\x8E\"/>\r\n");
}

TEST_F(XmlWriting, FailsWithoutTargetAndWritesToForeignStreams)
{
    FXmlWriter writer(nullptr, 0);
    EXPECT_EQ(writer.startElement("a", 0, nullptr, nullptr, true), kResultFalse);

    Testing::ForeignStream foreign;
    EXPECT_EQ(writer.setStream(&foreign), kResultOk);
    EXPECT_EQ(foreign.references, 2); // the adapter holds it
    EXPECT_EQ(writer.startElement("a", 0, nullptr, nullptr, true), kResultOk);
    EXPECT_EQ(textOf(foreign.inner.bytes), "<a/>\r\n");
    // The adapter must let go before the test ends: foreign is declared after writer and so is
    // destroyed first, while writer would still hold it.
    EXPECT_EQ(writer.setStream(nullptr), kResultOk);
    EXPECT_EQ(foreign.references, 1);

    IPtr<CmObject> neither = owned(new CmObject);
    // An object that is no stream is accepted without an error, yet leaves the writer with no
    // target.
    EXPECT_EQ(writer.setStream(static_cast<FObject*>(neither.get())), kResultOk);
    EXPECT_EQ(writer.getStream(), nullptr);
}

TEST_F(XmlWriting, ACloneSharesTheTargetWithAReferenceOfItsOwn)
{
    auto* writer = new FXmlWriter(target, FXmlWriter::kEscapeValues);
    writer->startElement("a", 0, nullptr, nullptr, false);
    FXmlWriter* copy = writer->clone();
    // One reference each for the fixture, the writer and the copy. The copy also took over the
    // open a, so it can close it after the first writer is gone.
    EXPECT_EQ(target->getRefCount(), 3);
    writer->release();
    EXPECT_EQ(copy->endElement("a"), kResultOk);
    copy->release();
    EXPECT_EQ(target->getRefCount(), 1);
    EXPECT_EQ(textOf(target->bytes), "<a>\r\n</a>\r\n");
}

TEST_F(XmlWriting, StreamWriterWritesDeclarationsTagsAndNumbers)
{
    // Numbers must not follow the process locale; try one with a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that previous points to.
    const std::string saved = previous ? previous : "C";
    // If none of these locales is installed, the test runs in the current one and the decimal
    // comma is not exercised.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) break;

    {
        XmlStreamWriter writer(target);
        writer.writeHeader(true);
        writer.beginStartTag("r");
        writer.addAttribute("s", "a&$");
        writer.addAttribute("w", u"\u00e9\"");
        writer.addAttribute("i", int64(-12));
        // The largest uint64; through a signed path it would come out as -1.
        writer.addAttribute("u", uint64(18446744073709551615ull));
        writer.addAttribute("d", 0.5);
        writer.closeStartTag(XmlStreamWriter::kOpen);
        writer.writeElement("e", XmlStreamWriter::kEmpty);
        writer.setThreeSpaceIndent(true);
        writer.writeElement("f", XmlStreamWriter::kEmpty);
        writer.setThreeSpaceIndent(false);
        // The comment stands at the line start although r is open, unlike the elements around it.
        writer.writeComment(u"c");
        // Compact output keeps the indentation of g but puts its text, number and end tag on the
        // same line.
        writer.setCompact(true);
        writer.writeElement("g", XmlStreamWriter::kOpen);
        writer.writeText(u"<\u00e9>");
        writer.writeNumber(2.25);
        writer.writeEndTag("g", true);
        writer.writeEndTag("r", false);
        EXPECT_EQ(writer.getDepth(), 0);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_EQ(textOf(target->bytes), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                     "<r s=\"a&amp;&dollar;\" w=\"\xC3\xA9&quot;\" i=\"-12\" "
                                     "u=\"18446744073709551615\" d=\"0.5\">\r\n"
                                     "\t<e/>\r\n"
                                     "   <f/>\r\n"
                                     "<!-- c -->\r\n"
                                     "\t<g>&lt;\xC3\xA9&gt;2.25</g>\r\n"
                                     "</r>\r\n");
    EXPECT_EQ(target->getRefCount(), 1); // the writer let go of the stream
}

} // namespace
} // namespace Quelmarsh
