/*
 * Fixes which media list texts the raw parser accepts, where it stops reading and what makes a
 * document fail. A derived parser writes down each medium line as text before handing it on, and a
 * table compares those texts with the expected ones. A failed document is turned into a marker
 * text, which keeps it apart from one that was read but has no media. The last test checks that
 * parse() gives out lines only after success.
 */
#include "media/content/documents/rawmedialistparser.h"

#include "media/content/documents/tests/documentstream.h"
#include "media/content/documents/tests/medialisttestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::DocumentStream;
using Testing::kCommonColumns;
using Testing::RecordingWriteAccess;

// A raw parser that also tells whether the document was read and which lines it saw.
class LineCollector : public RawMediaListParser
{
public:
    using RawMediaListParser::RawMediaListParser;

    std::vector<std::string> lines;

protected:
    // Describes the values before the base class receives them, so the text shows them as parsed.
    // The base's answer is passed on, because it may fail the document.
    bool handleMedium(const std::shared_ptr<RawValueList>& values) override
    {
        lines.push_back(Testing::describeLine(*values));
        return RawMediaListParser::handleMedium(values);
    }
};

const std::vector<std::string> kFailed{"FAILED"};

// Sets up a new write access with the common attributes for each text, so rows cannot affect each
// other. Lines collected before a failure are dropped.
std::vector<std::string> read(const std::string& document)
{
    RecordingWriteAccess access;
    Testing::registerCommonAttributes(access);
    DocumentStream stream(document);
    LineCollector parser(stream.get(), &access);
    if (!parser.parseDocument()) return kFailed;
    return parser.lines;
}

const std::string kHeader = "[DocType] 'Quelmarsh MediaList'\n[Version] '1.0'\n[Encoding] 'utf-8'\n";
const std::string kMediumA = "[Medium] '/m/a', 'A', 1, 2, 3\n";
// Each column is shown as value/flags. From the line above, the path has no flags in the document
// and shows 0, the title A has flags 1 and the tempo 2 has flags 3.
const std::string kLineA = "/m/a/0 A/1 2/3";

TEST(MediaListGrammar, ReadsWhatTheFormatAllowsAndStopsWhereItEnds)
{
    struct Case
    {
        const char* what;
        std::string document;
        // An empty list means that the document was read without media; kFailed means that it was
        // refused.
        std::vector<std::string> lines;
    };
    // Ending early is no failure: at an empty line, or one without '[', the media read so far
    // count. A column whose type word is unknown takes nothing from the line, so in "'/m/a', 5, 6"
    // the 5 and 6 go to the tempo. A short line does not fail either but uses up the line after
    // it: the 1 in "/m/a/0 -/0 -/1" can only come from there, and the second medium is lost. A
    // line without a readable path or depth does fail.
    const Case cases[] = {
        {"header, columns, media",
         kHeader + kCommonColumns + kMediumA + "[Medium] '/m/b', 'B', 0, -4, 0\n",
         {kLineA, "/m/b/0 B/0 -4/0"}},
        {"no header", kCommonColumns + kMediumA, {kLineA}},
        {"header sections in any order before the groups",
         "[Encoding] 'utf-8'\n[Version] 'x'\n[Group] Key = 'G', Name = 'g'\n" + kCommonColumns + kMediumA,
         {kLineA}},
        {"byte-order mark", "\xEF\xBB\xBF" + kHeader + kCommonColumns + kMediumA, {kLineA}},
        {"CR LF lines",
         "[Version] '1'\r\n[Attribute] Key = 'url'\r\n[Medium] '/m/a'\r\n[Medium] '/m/b'\r\n",
         {"/m/a/0", "/m/b/0"}},
        {"an empty line ends the document", kCommonColumns + kMediumA + "\n" + kMediumA, {kLineA}},
        {"an empty CR LF line ends it too", kCommonColumns + kMediumA + "\r\n\r\n" + kMediumA, {kLineA}},
        {"a line without '[' ends it", kCommonColumns + kMediumA + "  x\n" + kMediumA, {kLineA}},
        {"columns without media", kCommonColumns, {}},
        {"unknown sections are passed", kCommonColumns + "[Comment] 'a', b, =\n" + kMediumA, {kLineA}},
        {"without the blank after ']' the name runs on to the next \"] \"",
         kCommonColumns + "[Medium]'x'\n" + kMediumA + kMediumA,
         {kLineA}},
        {"a registered attribute declares no column",
         kCommonColumns + "[Register Attribute] Key = 'MediaType', Type = 'TEXT'\n" + kMediumA,
         {kLineA}},
        {"a lower-case type word gives a column that reads nothing",
         "[Attribute] Key = 'url'\n[Attribute] Key = 'Title', Type = 'text'\n[Attribute] Key = 'Tempo', "
         "Type = 'INTEGER'\n[Medium] '/m/a', 5, 6\n",
         {"/m/a/0 -/0 5/6"}},
        {"the last type counts",
         "[Attribute] Key = 'url', Type = 'TEXT', Type = 'BOOL'\n[Medium] 7, 1\n",
         {"7/1"}},
        {"a quoted value in an integer column stays empty, its flags are read",
         kCommonColumns + "[Medium] '/m/a', 'A', 1, 'x', 7\n",
         {"/m/a/0 A/1 -/7"}},
        {"a short line reads on into the next one",
         kCommonColumns + "[Medium] '/m/a'\n[Medium] '/m/b', 'B', 1, 2, 3\n",
         {"/m/a/0 -/0 -/1"}},
        {"values beyond the columns are passed",
         kCommonColumns + "[Medium] '/m/a', 'A', 1, 2, 3, 'more', 9\n",
         {kLineA}},
        {"text keeps what it holds",
         kCommonColumns + "[Medium] '/m/it''s', 'a, b', 0, -0, 0\n",
         {"/m/it's/0 a, b/0 0/0"}},
        {"depth column",
         "[Attribute] Key = 'url'\n[Attribute] Key = 'depth'\n[Medium] '/m/a', 3\n",
         {"/m/a/0 3/0"}},

        {"a missing path fails", kCommonColumns + "[Medium] 5, 'A', 1, 2, 3\n", kFailed},
        {"a missing depth fails",
         "[Attribute] Key = 'url'\n[Attribute] Key = 'depth'\n[Medium] '/m/a', 'x'\n", kFailed},
        {"Version after a group fails", "[Group] Key = 'G', Name = 'g'\n[Version] '1'\n", kFailed},
        {"DocType after a group fails", "[Group] Key = 'G', Name = 'g'\n[DocType] 'Quelmarsh MediaList'\n",
         kFailed},
        {"another document type fails", "[DocType] 'Quelmarsh MediaPatch'\n", kFailed},
        {"an encoding in capitals fails", "[Encoding] 'UTF-8'\n", kFailed},
        {"a header text without quotes fails", "[Version] 1\n", kFailed},
        {"a broken byte-order mark fails", "\xEF\xBB" + kHeader, kFailed},
        {"an empty section name fails", "[] 'x'\n", kFailed},
        {"a key an attribute does not list fails", "[Attribute] Key = 'Title', Colour = 'red'\n", kFailed},
        {"a key a group does not list fails", "[Group] Key = 'G', Type = 'TEXT'\n", kFailed},
        {"a pair without quotes fails", "[Group] Key = G\n", kFailed},
        {"an unknown attribute of an unknown type fails", "[Attribute] Key = 'Nope', Type = 'OBJECT'\n",
         kFailed},
    };
    // The description goes into the message, since a bare mismatch would not tell which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(read(c.document), c.lines) << c.what;
}

// The first text is valid but has no media, and the other two fail after a good line. In all three
// cases the result is null, so a caller never sees part of a list.
TEST(MediaListGrammar, ParseHandsOutTheLinesOnlyOfADocumentThatWasRead)
{
    RecordingWriteAccess access;
    Testing::registerCommonAttributes(access);
    for (const std::string& document :
         {kCommonColumns, kCommonColumns + kMediumA + "[Medium] 5\n", kCommonColumns + kMediumA + "[] x\n"})
    {
        DocumentStream stream(document);
        EXPECT_EQ(RawMediaListParser(stream.get(), &access).parse(), nullptr) << document;
    }
    DocumentStream stream(kCommonColumns + kMediumA + kMediumA);
    // The parser is a temporary and gone after this statement, so the lines must not depend on it.
    auto lines = RawMediaListParser(stream.get(), &access).parse();
    ASSERT_NE(lines, nullptr);
    // The same medium given twice counts twice; duplicates are not merged.
    EXPECT_EQ(lines->size(), 2u);
}

} // namespace
} // namespace Quelmarsh::QmMedia
