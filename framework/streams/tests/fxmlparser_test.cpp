/*
 * Checks the events, error codes, positions and line counts of FXmlParser through a subclass that
 * logs each event; a test parses a string with one call and compares the joined log. The
 * parameterised tests run with and without the read buffer and expect the same result. The error
 * hook is shared by all parsers, so the test that installs it must take it out again. The last
 * test covers normalizeXmlText, which needs no parser.
 */
#include "base/iptr.h"
#include "framework/streams/tests/xmltestsupport.h"
#include "framework/streams/xml/fxmlparser.h"
#include "framework/streams/xml/normalizexmltext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::bytesOf;
using Testing::ByteVectorStream;

// Writes every event into a log line; "chars/" is the end mark of a run.
class RecordingParser : public FXmlParser
{
public:
    // The base is built before the member source exists, so it starts with a null stream and gets
    // the real one in the body.
    RecordingParser(const std::string& document, bool buffered = true, uint32 options = 0)
        : FXmlParser(nullptr, buffered), source(owned(new ByteVectorStream(bytesOf(document))))
    {
        setStream(source);
        setOptions(options);
    }

    // One call runs on through nested and following elements until the input ends, an error occurs
    // or kStopAtRootEnd applies.
    bool parse() { return parseNextElement(nullptr); }
    std::string joined() const
    {
        std::string all;
        for (const std::string& line : log)
            all += (all.empty() ? "" : " | ") + line;
        return all;
    }

    IPtr<ByteVectorStream> source;
    std::vector<std::string> log;
    std::vector<std::string> values; // attribute values of the last start tag
    std::string characterData;       // every run, end marks left out
    std::string skipOn;              // the start tag that skips its element
    bool refuse = false;

protected:
    // Logs an empty tag with a slash before its attributes, as in "start a/ k=v". The line is
    // written before skipping or refusing, so such a tag still shows.
    bool startElement(const char8* name, CmArray& attributes, bool isEmpty, void*) override
    {
        std::string line = std::string("start ") + name + (isEmpty ? "/" : "");
        values.clear();
        for (int32 i = 0; i < attributes.getCount(); ++i)
        {
            auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
            line += std::string(" ") + attribute->name.text8() + "=" + attribute->value.text8();
            values.emplace_back(attribute->value.text8());
        }
        log.push_back(line);
        if (!skipOn.empty() && skipOn == name) skipElement();
        return !refuse;
    }
    bool endElement(const char8* name, void*) override
    {
        log.push_back(std::string("end ") + name);
        return true;
    }
    void characters(const char8* text, int32 length, void*) override
    {
        // A run of text may arrive in several calls; a call with length 0 closes it and adds
        // nothing to characterData.
        if (length == 0)
        {
            log.emplace_back("chars/");
            return;
        }
        log.push_back("chars " + std::string(text, size_t(length)));
        characterData.append(text, size_t(length));
    }
    void comment(const char8* text, void*, bool final) override
    {
        log.push_back(std::string(final ? "comment! " : "comment ") + text);
    }
};

class FXmlParserEvents : public testing::TestWithParam<bool>
{
};

TEST_P(FXmlParserEvents, ReportsEachDocumentAlikeBufferedOrNot)
{
    using namespace std::string_literals;
    // Content that starts with text is one raw run up to the end tag of the open element, so tags
    // inside it stay text. Content that starts with a tag is split into elements. CDATA sections,
    // comments and the DOCTYPE give no events; nested comments are matched in pairs, and a >
    // inside the quoted entity value does not end the DOCTYPE.
    const std::pair<std::string, std::string> cases[] = {
        {"<a>x<b>y</b>z</a>", "start a | chars x<b>y</b>z | chars/ | end a"},
        {"<a><b>y</b></a>", "start a | start b | chars y | chars/ | end b | end a"},
        {"<a/>", "start a/"},
        {"<?xml version=\"1.0\"?>\r\n<a k=\"v\" l='w'\n m = \"n\">t</a>\n",
         "start a k=v l=w m=n | chars t | chars/ | end a"},
        {"<a>x < y</a>", "start a | chars x < y | chars/ | end a"},
        {"<ab>x</b></ab>", "start ab | chars x</b> | chars/ | end ab"},
        {"<a><![CDATA[<b>x</b>]]></a>", "start a | end a"},
        {"<a><!-- one <!-- two --> three --><b/></a>", "start a | start b/ | end a"},
        {"<!DOCTYPE a [<!ENTITY e \"v>\">]><a/>", "start a/"},
        {"<a>x</a>\0<b/>"s, "start a | chars x | chars/ | end a"},
        {"<a>", "start a"},
    };
    // In the last two rows a zero byte after the root ends the input, and an element still open at
    // the end is accepted. The s suffix keeps the zero byte and what follows it in the string.
    for (const auto& [document, events] : cases)
    {
        RecordingParser parser(document, GetParam());
        EXPECT_TRUE(parser.parse()) << document;
        EXPECT_EQ(parser.joined(), events) << document;
    }
}

TEST_P(FXmlParserEvents, LongTextComesInPiecesThatJoinToTheWhole)
{
    const std::string text(10000, 'x');
    RecordingParser parser("<a>" + text + "</a>", GetParam());
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.characterData, text);
    EXPECT_EQ(parser.log.back(), "end a");
}

TEST_P(FXmlParserEvents, EndTagAcrossTheReadBufferIsFound)
{
    // The end tag's "<" is the last byte of the first 2048-byte block.
    const std::string text(2044, 'x');
    // The start tag and the text fill offsets 0 to 2046, so the < lies at 2047 and the rest of the
    // end tag comes with the next block. Reaching b shows that the match survived the refill.
    RecordingParser parser("<a>" + text + "</a><b/>", GetParam());
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.characterData, text);
    EXPECT_EQ(parser.log.back(), "start b/");
}

TEST_P(FXmlParserEvents, PositionIsTheNextByteToConsume)
{
    RecordingParser parser("<a></a><b/>", GetParam(), FXmlParser::kStopAtRootEnd);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.joined(), "start a | end a");
    // The first element is 7 bytes long. A buffered parser may have read more from the stream, yet
    // it reports only what it consumed.
    EXPECT_EQ(parser.getPosition(), 7);
}

INSTANTIATE_TEST_SUITE_P(Buffering, FXmlParserEvents, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "Buffered" : "Unbuffered"; });

TEST(FXmlParser, UnbufferedParserNeverReadsAheadOfWhatItConsumed)
{
    RecordingParser parser("<a></a><b/>", false, FXmlParser::kStopAtRootEnd);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.source->position, 7);
}

TEST(FXmlParser, FailuresSetTheirCodes)
{
    // Tags are read strictly: attribute values need quotes, and no blank may stand before the > of
    // an end tag or between / and >. Input that stops inside a text run, comment, CDATA section or
    // DOCTYPE gives kUnexpectedEnd instead.
    const struct
    {
        const char* document;
        uint32 code;
    } cases[] = {
        {"<a></b>", FXmlParser::kMalformed},
        {"</a>", FXmlParser::kMalformed},
        {"<a b>", FXmlParser::kMalformed},
        {"<a b=c>", FXmlParser::kMalformed},
        {"<a b=\"c\"/ >", FXmlParser::kMalformed},
        {"<a></a >", FXmlParser::kMalformed},
        {"<!x>", FXmlParser::kMalformed},
        {"<?xml version=\"1.0\"\n?>", FXmlParser::kMalformed},
        {"<a>x", FXmlParser::kUnexpectedEnd},
        {"<a><!-- x", FXmlParser::kUnexpectedEnd},
        {"<a><![CDATA[x]]", FXmlParser::kUnexpectedEnd},
        {"<!DOCTYPE a [>", FXmlParser::kUnexpectedEnd},
    };
    for (const auto& test : cases)
    {
        RecordingParser parser(test.document);
        EXPECT_FALSE(parser.parse()) << test.document;
        EXPECT_EQ(parser.getErrorCode(), test.code) << test.document;
    }

    RecordingParser mismatch("<a></b>");
    mismatch.parse();
    EXPECT_EQ(std::u16string(mismatch.getErrorText()), u"Xml data malformed!");

    RecordingParser refused("<a/>");
    refused.refuse = true;
    EXPECT_FALSE(refused.parse());
    EXPECT_EQ(refused.getErrorCode(), FXmlParser::kRefused);

    // The input ends between tokens, so the two open elements are no error. The error text is then
    // empty, not null, and the current tag is the innermost open one.
    RecordingParser open("<a><b>\n");
    EXPECT_TRUE(open.parse());
    EXPECT_EQ(open.getErrorCode(), FXmlParser::kNoError);
    EXPECT_EQ(std::u16string(open.getErrorText()), u"");
    EXPECT_EQ(std::string(String(open.getCurrentTag()).text8()), "b");
}

TEST(FXmlParser, StopsAfterTheRootOnlyWhenAskedAndOnlyAtAnEndTag)
{
    RecordingParser stopping("<a></a><b></b>", true, FXmlParser::kStopAtRootEnd);
    EXPECT_TRUE(stopping.parse());
    EXPECT_EQ(stopping.joined(), "start a | end a");

    // An empty root does not count as a root end, so parsing goes on to b.
    RecordingParser emptyFirst("<a/><b></b>", true, FXmlParser::kStopAtRootEnd);
    EXPECT_TRUE(emptyFirst.parse());
    EXPECT_EQ(emptyFirst.joined(), "start a/ | start b | end b");

    RecordingParser reading("<a></a><b></b>");
    EXPECT_TRUE(reading.parse());
    EXPECT_EQ(reading.joined(), "start a | end a | start b | end b");
}

TEST(FXmlParser, DecodesReferencesInAttributeValuesOnly)
{
    // A reference without a semicolon, without digits, with an unknown name or above 255 stays as
    // written, and later ones in the value are still decoded. By default eacute gives the byte 8E;
    // kIsoReferences gives the Latin-1 byte E9.
    const struct
    {
        const char* written;
        const char* decoded;
        uint32 options;
    } cases[] = {
        {"&amp;", "\x26", 0},
        {"&lt;", "\x3C", 0},
        {"&#65;", "\x41", 0},
        {"&#x42;", "\x42", 0},
        {"&nope;", "&nope;", 0},
        {"&#256;", "&#256;", 0},
        {"&#x;", "&#x;", 0},
        {"&eacute;", "\x8E", 0},
        {"&eacute;", "\xE9", FXmlParser::kIsoReferences},
        {"a &amp b &gt; c", "a &amp b > c", 0},
        {"&Eacute;&eacute;", "\x83\x8E", 0},
    };
    for (const auto& test : cases)
    {
        RecordingParser parser(std::string("<a v=\"") + test.written + "\">" + test.written + "</a>", true,
                               test.options);
        ASSERT_TRUE(parser.parse()) << test.written;
        ASSERT_EQ(parser.values.size(), 1u);
        EXPECT_EQ(parser.values[0], test.decoded) << test.written;
        EXPECT_EQ(parser.characterData, test.written) << "character data stays as written";
    }
}

TEST(FXmlParser, WidensValuesWhoseReferencesGaveHighBytes)
{
    // Replaces the recording override and keeps one flag for each attribute in tag order: only the
    // value with the decoded high byte is widened.
    struct Probe : RecordingParser
    {
        using RecordingParser::RecordingParser;
        std::vector<bool> wide;
        bool startElement(const char8*, CmArray& attributes, bool, void*) override
        {
            for (int32 i = 0; i < attributes.getCount(); ++i)
                wide.push_back(static_cast<FXmlAttribute*>(attributes.at(i))->value.isWideString());
            return true;
        }
    } probe("<a v=\"&eacute;\" w=\"plain\"/>", true, FXmlParser::kWidenDecodedValues);
    ASSERT_TRUE(probe.parse());
    EXPECT_EQ(probe.wide, (std::vector<bool>{true, false}));
}

TEST(FXmlParser, LimitsAttributeNamesAndValues)
{
    // Names may have up to 47 characters and values up to 2047; one more fails the parse instead
    // of cutting the text.
    const struct
    {
        size_t nameLength;
        size_t valueLength;
        bool passes;
    } cases[] = {{47, 1, true}, {48, 1, false}, {1, 2047, true}, {1, 2048, false}};
    for (const auto& test : cases)
    {
        RecordingParser parser("<a " + std::string(test.nameLength, 'n') + "=\"" +
                               std::string(test.valueLength, 'v') + "\"/>");
        EXPECT_EQ(parser.parse(), test.passes) << test.nameLength << " " << test.valueLength;
        EXPECT_EQ(parser.getErrorCode(), test.passes ? FXmlParser::kNoError : FXmlParser::kMalformed);
    }
}

TEST(FXmlParser, BackslashKeepsAQuoteInTheValueWhenAsked)
{
    RecordingParser parser("<a v=\"say \\\"hi\\\"\"/>", true, FXmlParser::kBackslashQuotes);
    ASSERT_TRUE(parser.parse());
    // The option only stops the quote from ending the value; the backslashes remain in it.
    EXPECT_EQ(parser.values, (std::vector<std::string>{"say \\\"hi\\\""}));
}

TEST(FXmlParser, OnlyALowerCaseUtf8DeclarationSetsTheCodePage)
{
    // 65001 is the Windows number for UTF-8. The encoding name is compared with case, so the
    // upper-case spelling leaves the code page at 0.
    RecordingParser lower("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>");
    ASSERT_TRUE(lower.parse());
    EXPECT_EQ(lower.getCodePage(), 65001u);

    RecordingParser upper("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
    ASSERT_TRUE(upper.parse());
    EXPECT_EQ(upper.getCodePage(), 0u);
}

TEST(FXmlParser, CountsLineEndsBetweenTokensAndInSkippedParts)
{
    RecordingParser parser("<a>\r\n<b/>\n\r<!--\r\n-->\n<![CDATA[\n]]>\n</a>");
    ASSERT_TRUE(parser.parse());
    // The pairs \r\n and \n\r count once: one after each of the first two tags, one in the
    // comment, one after it, one in the CDATA section and one after that make 6. The text names
    // the line reached, count + 1.
    EXPECT_EQ(parser.getLineCount(), 6u);
    EXPECT_EQ(std::string(parser.getLineText().text8()), "Line 7");
}

TEST(FXmlParser, HandsCommentsOverInPiecesWhenAsked)
{
    RecordingParser simple("<!--hello--><a/>", true, FXmlParser::kReadComments);
    ASSERT_TRUE(simple.parse());
    EXPECT_EQ(simple.joined(), "comment! hello | start a/");

    // Without kFlatComments the inner comment is text of the outer one. With it the inner opening
    // mark closes the first comment, so two final pieces come.
    RecordingParser nested("<!-- a <!-- b --> c -->", true, FXmlParser::kReadComments);
    ASSERT_TRUE(nested.parse());
    EXPECT_EQ(nested.joined(), "comment!  a <!-- b --> c ");

    RecordingParser flat("<!-- a <!-- b -->", true, FXmlParser::kReadComments | FXmlParser::kFlatComments);
    ASSERT_TRUE(flat.parse());
    EXPECT_EQ(flat.joined(), "comment!  a  | comment!  b ");

    const std::string text(5000, 'c');
    RecordingParser longComment("<!--" + text + "-->", true, FXmlParser::kReadComments);
    ASSERT_TRUE(longComment.parse());
    ASSERT_EQ(longComment.log.size(), 2u);
    // 5000 characters exceed one piece: 4094 come with final false, the remaining 906 with final
    // true.
    EXPECT_EQ(longComment.log[0], "comment " + text.substr(0, 4094));
    EXPECT_EQ(longComment.log[1], "comment! " + text.substr(4094));
}

TEST(FXmlParser, SkippedElementsReportOnlyTheirStartTags)
{
    RecordingParser parser("<r><skip><i/><j>t</j></skip><k/></r>");
    parser.skipOn = "skip";
    ASSERT_TRUE(parser.parse());
    // Inside the skipped element start tags are still reported, but text and end tags are not, nor
    // is its own end tag.
    EXPECT_EQ(parser.joined(), "start r | start skip | start i/ | start j | start k/ | end r");
}

TEST(FXmlParser, KeptBlanksBecomeCharacterData)
{
    RecordingParser parser("<a>\n  <b/>\n</a>", true, FXmlParser::kKeepBlanks);
    ASSERT_TRUE(parser.parse());
    // The line end right after the start tag is dropped; the two blanks then begin a text run, so
    // b becomes text instead of an element.
    EXPECT_EQ(parser.joined(), "start a | chars   <b/>\n | chars/ | end a");

    RecordingParser inTag("<a  k=\"v\"/>", true, FXmlParser::kKeepBlanks);
    ASSERT_TRUE(inTag.parse());
    EXPECT_EQ(inTag.joined(), "start a/ k=v");
}

std::string lastReport;
void keepReport(const String& report)
{
    lastReport = String(report).text8();
}

TEST(FXmlParser, ReportsErrorsToTheInstalledHook)
{
    FXmlParser::setErrorHook(&keepReport);
    lastReport.clear();
    RecordingParser parser("<a><b></c>");
    EXPECT_FALSE(parser.parse());
    FXmlParser::setErrorHook(nullptr);
    EXPECT_EQ(lastReport, "Error Message:     Xml data malformed!\n"
                          "Current Start Tag: a\n"
                          "Current Token:     </c>\n"
                          "------------------------------------------------------------------------\n\n"
                          "<a><b></c>");

    // Cleared first: the silenced parser still fails but must not call the hook, and the earlier
    // report would look like a call.
    lastReport.clear();
    FXmlParser::setErrorHook(&keepReport);
    RecordingParser silent("<a></c>");
    silent.setReportErrors(false);
    EXPECT_FALSE(silent.parse());
    FXmlParser::setErrorHook(nullptr);
    EXPECT_EQ(lastReport, "");
}

TEST(NormalizeXmlText, FoldsLineEndsDropsIndentationAndDecodesShortReferences)
{
    // Indentation goes; \r\n and \n\r make one line end, \r\r makes two. References are decoded
    // only on request: a number gives the byte itself, so 233 becomes E9, while the name eacute
    // gives 8E.
    const struct
    {
        int32 options;
        std::string input;
        std::string output;
    } cases[] = {
        {0, "  a\r\n\tb\n\rc", "a\nb\nc"},
        {kNormalizeLineEndsToSpace, "a\n  b\r\rc", "a b  c"},
        {0, "x &amp; y", "x &amp; y"},
        {kNormalizeReferences, "x &amp; &#233; &#x41; &eacute;", "x & \xE9 A \x8E"},
        {kNormalizeReferences, "&toolongname; &#256; &nope; &amp", "&toolongname; &#256; &nope; &amp"},
    };
    for (const auto& test : cases)
    {
        // In these cases the result is no longer than the input, so this size is enough; the
        // return value gives the length.
        std::vector<char8> output(test.input.size());
        int32 written =
            normalizeXmlText(test.options, test.input.data(), int32(test.input.size()), output.data());
        EXPECT_EQ(std::string(output.data(), size_t(written)), test.output) << test.input;
    }
}

} // namespace
} // namespace Quelmarsh
