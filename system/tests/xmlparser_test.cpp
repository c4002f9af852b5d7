/*
 * Tests the XML parser by recording its events as lines of text and comparing them with the
 * expected list. The fixture joins a parser to a recorder, and its parse helper wraps a string in
 * a memory stream. The cases cover the event order, stopping early, error places, input larger
 * than a block, encodings, and reading back what the writer produced.
 */
#include "base/tests/vectorstream.h"
#include "system/xml/makers.h"
#include "system/xml/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::Xml
{
namespace
{

// Writes every event as one line; runs of character data are joined.
class Recorder : public Reader::ProcessorAdapter
{
public:
    // Attributes are added in the order they arrive, so the tests can check that document order is
    // kept. With stopAt left empty no element stops the parse, as element names are not empty.
    int32 startElement(Core::StringView name, const Attributes& attributes) override
    {
        std::string line = "start " + std::string(name);
        for (const auto& [key, value] : attributes)
            line += " " + std::string(key) + "=" + std::string(value);
        add(line);
        return name == stopAt ? kStop : 0;
    }
    int32 endElement(Core::StringView name) override
    {
        add("end " + std::string(name));
        return 0;
    }
    int32 comment(Core::StringView text) override
    {
        add("comment " + std::string(text));
        return 0;
    }
    int32 characters(Core::StringView text) override
    {
        // A parser may deliver one run of text in several pieces, for example around an entity or
        // at a block border. Joining them keeps the expected lists independent of where it splits.
        if (!events.empty() && events.back().starts_with("text "))
            events.back() += text;
        else
            add("text " + std::string(text));
        return 0;
    }

    std::vector<std::string> events;
    std::string stopAt;

private:
    void add(std::string line) { events.push_back(std::move(line)); }
};

class ParserTest : public ::testing::Test
{
protected:
    ParseResult parse(const std::string& document, int32 encoding = IParser::kFromDocument)
    {
        // The stream lives on the stack and has to last until parse returns.
        Testing::VectorStream stream(std::vector<uint8>(document.begin(), document.end()));
        return parser->parse(IPtr<IBStream>(&stream), encoding);
    }

    // The parser is given the address of recorder. Declared first, recorder is destroyed last and
    // so outlives the parser.
    Recorder recorder;
    IPtr<IParser> parser = makeParser();

    void SetUp() override { parser->setProcessor(&recorder); }
};

TEST_F(ParserTest, ReportsElementsAttributesTextAndComments)
{
    const ParseResult result = parse(
        "<?xml version=\"1.0\"?>\n<root b=\"2\" a=\"&lt;1&gt;\"><!--note--><child>x &amp; y</child></root>");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.line, 0u);
    EXPECT_EQ(result.column, 0u);
    const std::vector<std::string> expected = {"start root b=2 a=<1>", "comment note", "start child",
                                               "text x & y",           "end child",    "end root"};
    EXPECT_EQ(recorder.events, expected);
}

TEST_F(ParserTest, ProcessorCanStopTheParse)
{
    recorder.stopAt = "b";
    const ParseResult result = parse("<a><b/><c/></a>");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    // The element that asked for the stop is still recorded, but its own end is not, though <b/>
    // is complete.
    const std::vector<std::string> expected = {"start a", "start b"};
    EXPECT_EQ(recorder.events, expected) << "nothing is reported after the stop";
}

TEST_F(ParserTest, WithoutProcessorTheFirstEventStops)
{
    parser->setProcessor(nullptr);
    EXPECT_FALSE(parse("<a/>").ok);
}

TEST_F(ParserTest, TruncatedDocumentGivesThePlaceOfItsEnd)
{
    const ParseResult result = parse("<a>\n  <b>text");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(result.line, 2u);
    // Columns count from zero. The second line holds nine characters, two spaces, <b> and text, so
    // the end lies at column 9.
    EXPECT_EQ(result.column, 9u);
}

TEST_F(ParserTest, MalformedDocumentGivesThePlaceOfTheFault)
{
    const ParseResult result = parse("<a>\n<b></c></a>");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(result.line, 2u);
    // In <b></c> the name c has index 5, counted from zero: the place is the wrong name, not the
    // start of its tag.
    EXPECT_EQ(result.column, 5u);
}

TEST_F(ParserTest, LargeDocumentParsesAcrossBlocks)
{
    std::string document = "<list>";
    constexpr int kItems = 5000;
    for (int i = 0; i < kItems; ++i)
        document += "<item n=\"" + std::to_string(i) + "\">value</item>";
    document += "</list>";
    ASSERT_GT(document.size(), 3u * Parser::kBlockSize);

    ASSERT_TRUE(parse(document).ok);
    // Each item gives a start, a text and an end, and the list adds two events: 15002 in all. The
    // fourth from the end is thus the start of the last item.
    ASSERT_EQ(recorder.events.size(), 2u + 3u * kItems);
    EXPECT_EQ(recorder.events[recorder.events.size() - 4], "start item n=4999");
    EXPECT_EQ(recorder.events.back(), "end list");
}

TEST_F(ParserTest, EncodingIndexOverridesTheDocument)
{
    // The byte E9 alone is not valid UTF-8, which a document without a declaration would be read
    // as. As ISO 8859-1 it is one letter, reported in UTF-8 as two bytes.
    ASSERT_TRUE(parse("<a>\xE9</a>", IParser::kIso8859_1).ok);
    EXPECT_EQ(recorder.events[1], "text \xC3\xA9");

    recorder.events.clear();
    // The length is given because the literal contains zero bytes, at the first of which the
    // string would otherwise end.
    const std::string utf16le("<\0a\0/\0>\0", 8);
    ASSERT_TRUE(parse(utf16le, IParser::kUtf16LE).ok);
    EXPECT_EQ(recorder.events.front(), "start a");
}

TEST_F(ParserTest, ParsesWhatTheWriterWrote)
{
    IPtr<IWriter> writer = makeWriter();
    Testing::VectorStream written;
    ASSERT_EQ(writer->open(IPtr<IBStream>(&written), IWriter::kIndent, {}), 0);
    writer->startElement("a");
    // A parser turns a literal line feed or tab in an attribute into a space. These survive the
    // round trip because the writer puts them out as character references.
    writer->attribute("v", "&<>\"'\n\t\r");
    writer->text("1 < 2", true);
    ASSERT_EQ(writer->close(), 0);

    // Writing left the position at the end of the stream.
    written.position = 0;
    ASSERT_TRUE(parser->parse(IPtr<IBStream>(&written), IParser::kUtf8).ok);
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events[0], "start a v=&<>\"'\n\t\r");
    // The layout added by kIndent is character data to a parser, so it comes back as part of the
    // text.
    EXPECT_EQ(recorder.events[1], "text \n\t1 < 2\n");
}

TEST_F(ParserTest, NoStreamIsAnEmptyDocument)
{
    const ParseResult result = parser->parse(IPtr<IBStream>(), IParser::kUtf8);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
}

} // namespace
} // namespace Quelmarsh::Xml
