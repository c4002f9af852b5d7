/*
 * Checks the parser that turns a document stream into a header and then into named sections with
 * typed entries. Each test puts a literal text in a DocumentStream, hands that to a
 * MediaMetaConfigParser and compares what was read. Entry lists are compared through describe,
 * which writes every entry as a short string, so one failed comparison shows the whole list.
 * Failure is a lasting state of the parser, and failed reads are expected to leave the caller's
 * record as it was.
 */
#include "media/content/documents/mediametaconfigparser.h"

#include "media/content/documents/tests/documentstream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace MediaMetaConfig;
using Testing::DocumentStream;
using Testing::storedText8;

// An entry list written out: "E" empty, "P name=text", "I 12", "R -3.5", "T text".
std::vector<std::string> describe(const EntryList& entries)
{
    // The typeId of an entry picks the class it is cast to, so the two must agree. An id without a
    // case here is written as "?" and makes the comparison fail instead of being dropped.
    std::vector<std::string> out;
    for (const auto& entry : entries)
        switch (entry->typeId)
        {
        case kEmptyEntry:
            out.push_back("E");
            break;
        case kPairEntry:
        {
            const auto& pair = static_cast<const PairEntry&>(*entry);
            out.push_back("P " + pair.name + "=" + storedText8(pair.value));
            break;
        }
        case kIntegerEntry:
            out.push_back("I " + std::to_string(static_cast<const IntegerEntry&>(*entry).value));
            break;
        case kRealEntry:
            // std::to_string prints six decimals, so -3.5 appears as "R -3.500000".
            out.push_back("R " + std::to_string(static_cast<const RealEntry&>(*entry).value));
            break;
        case kTextEntry:
            out.push_back("T " + storedText8(static_cast<const TextEntry&>(*entry).value));
            break;
        default:
            out.push_back("?");
        }
    return out;
}

// The version holds a doubled quote, which stands for one quote inside quoted text: 'it''s' is
// read as it's.
const std::string kConfigHeader = "[DocType] 'D'\n[Version] 'it''s'\n[Encoding] 'utf-8'\n";

TEST(MediaMetaConfigParser, ReadsTheHeaderWithOrWithoutAByteOrderMark)
{
    // The three openings are none at all, the UTF-8 byte order mark, and bare line ends, which are
    // passed before the first '['.
    for (const std::string& text : {kConfigHeader, "\xEF\xBB\xBF" + kConfigHeader, "\r\n\n" + kConfigHeader})
    {
        DocumentStream stream(text);
        MediaMetaConfigParser parser(stream.get());
        Header header;
        EXPECT_FALSE(parser.readHeader(header).isFailed()) << text;
        EXPECT_EQ(header.docType, "D");
        EXPECT_EQ(header.version, "it's");
        EXPECT_EQ(header.encoding, "utf-8");
    }
}

TEST(MediaMetaConfigParser, RefusesHeadersThatBreakTheFixedForm)
{
    // Besides order, the form fixes one unnamed quoted text per line, the exact case of the
    // section names and a complete byte order mark: one or two of its three bytes are refused.
    const char* cases[] = {
        "[DocType] 'D'\n[Encoding] 'utf-8'\n[Version] '1'\n", // order is fixed
        "[DocType] 'D', 'E'\n[Version] '1'\n[Encoding] 'utf-8'\n",
        "[DocType] kind = 'D'\n[Version] '1'\n[Encoding] 'utf-8'\n",
        "[DocType] 12\n[Version] '1'\n[Encoding] 'utf-8'\n",
        "[doctype] 'D'\n[Version] '1'\n[Encoding] 'utf-8'\n",
        "\xEF\xBB[DocType] 'D'\n[Version] '1'\n[Encoding] 'utf-8'\n",
        "\xEF[DocType] 'D'\n[Version] '1'\n[Encoding] 'utf-8'\n",
        "[DocType] 'D'\n[Version] '1'\n",
        "",
    };
    for (const char* text : cases)
    {
        DocumentStream stream(text);
        MediaMetaConfigParser parser(stream.get());
        // The fields are filled beforehand so that a half-written record would show.
        Header header{"keep", "keep", "keep"};
        EXPECT_TRUE(parser.readHeader(header).isFailed()) << text;
        EXPECT_EQ(header.docType, "keep") << "a failed header leaves the record alone";
    }
}

TEST(MediaMetaConfigParser, ReadsEveryKindOfEntry)
{
    struct Case
    {
        const char* line;
        const char* name;
        std::vector<std::string> entries;
    };
    // An entry is expected after every ',', so "[S] ,,7" gives two empty entries and then 7, and a
    // trailing ',' gives one more empty entry. Numbers stop at the first character that does not
    // fit: "1-2" is read as 1, and "--" as 0. A line end inside quotes belongs to the text.
    const Case cases[] = {
        {"[S]  n = 'v', 12, -3.5, 'x'\n", "S", {"P n=v", "I 12", "R -3.500000", "T x"}},
        {"[S]\n", "S", {"E"}},
        {"[S] 'a',\n", "S", {"T a", "E"}},
        {"[S] ,,7", "S", {"E", "E", "I 7"}},
        {"  [A b] 'multi\nline', .5 \t, 'it''s'''\r\n", "A b", {"T multi\nline", "R 0.500000", "T it's'"}},
        {"[S] '\xC3\xA9', 1-2, --, ''\n", "S", {"T \xC3\xA9", "I 1", "I 0", "T "}},
        {"[S] 'a' 'b', 3\n", "S", {"T a"}}, // the list ends where no ',' follows
    };
    for (const Case& c : cases)
    {
        DocumentStream stream(c.line);
        MediaMetaConfigParser parser(stream.get());
        Section section;
        EXPECT_FALSE(parser.readSection(section).isFailed()) << c.line;
        EXPECT_EQ(section.name, c.name);
        EXPECT_EQ(describe(section.entries), c.entries) << c.line;
    }
}

TEST(MediaMetaConfigParser, FailsSectionsItCannotRead)
{
    // Each text breaks the section at another point: its opening, its name, or the first or a
    // later entry.
    const char* cases[] = {
        "S] 'a'\n",     // no '['
        "[] 'a'\n",     // empty name
        "[S] 'a', b\n", // a name without '='
        "[S] b = c\n",  // a pair without a quoted text
        "[S] b = \n",
    };
    for (const char* text : cases)
    {
        DocumentStream stream(text);
        MediaMetaConfigParser parser(stream.get());
        Section section;
        section.name = "keep";
        EXPECT_TRUE(parser.readSection(section).isFailed()) << text;
        EXPECT_EQ(section.name, "keep");
        // The second read fails although the stream may hold more text, because the parser does
        // not recover from an error. The caller has to start again with a new one.
        EXPECT_TRUE(parser.readSection(section).isFailed()) << "the failure stays";
    }
}

TEST(MediaMetaConfigParser, ReadsSectionAfterSectionAndPassesOnlyTheLineEndsBetween)
{
    DocumentStream stream("[A] 'x' trailing words\n\r\n[B] k = 'v', k = 'w', j = 'u', 3\n");
    MediaMetaConfigParser parser(stream.get());
    Section first;
    Section second;
    // readSection returns the parser, so calls can be chained and the state tested once at the
    // end. The words after 'x' do not follow a ',', so they end the first list and are skipped on
    // the way to the next section.
    parser.readSection(first).readSection(second);
    ASSERT_FALSE(parser.isFailed());
    EXPECT_EQ(first.name, "A");
    EXPECT_EQ(second.name, "B");

    const PairMap pairs = pairMap(second.entries);
    // Of the four entries, the two pairs named k share one place and the bare 3 has no name, which
    // leaves k and j.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(storedText8(pairs.at("k")), "w") << "the later text of a name wins";
    EXPECT_EQ(storedText8(pairs.at("j")), "u");
    // The map is ordered by name, so j comes first although it was read last.
    EXPECT_EQ(pairs.begin()->first, "j");
}

TEST(MediaMetaConfigParser, QuotedTextAndNameValueReaders)
{
    // The three reads go on from where the one before stopped: the quoted text ends before x, the
    // pair ends after '1', and the last call finds only " ,y".
    DocumentStream stream("  'a''b' x\t=\t'1' ,y");
    MediaMetaConfigParser parser(stream.get());
    String text;
    ASSERT_TRUE(parser.readQuotedText(text));
    EXPECT_EQ(storedText8(text), "a'b");

    Core::String name;
    String value;
    ASSERT_TRUE(parser.readNameValue(name, value));
    EXPECT_EQ(name, "x");
    EXPECT_EQ(storedText8(value), "1");

    // The failed call has still moved the position: it passed the blank and stopped at ','.
    EXPECT_FALSE(parser.readQuotedText(text));
    EXPECT_EQ(parser.getCurrent(), ',') << "without a quote only blanks are passed";
}

} // namespace
} // namespace Quelmarsh::QmMedia
