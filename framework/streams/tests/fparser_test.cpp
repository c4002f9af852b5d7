/*
 * Runs FParser over short texts and checks after a call both what it returned and which character
 * it stands on. That current character is 0 at the end of the input, and it shows whether a
 * separator was consumed or left. Parsed wraps a text in a byte stream for the parser, and textOf
 * makes its String results comparable.
 */
#include "framework/streams/fparser.h"

#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>
#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;

// A parser with its own source.
struct Parsed
{
    explicit Parsed(const std::string& text)
        : source(new ByteVectorStream(std::vector<uint8>(text.begin(), text.end()))), parser(source)
    {
    }
    ~Parsed() { source->release(); }

    // Must stay ahead of parser: members are initialised in the order of declaration, and parser
    // is built from source.
    ByteVectorStream* source;
    FParser parser;
};

std::string textOf(String& text)
{
    return text.isEmpty() ? std::string() : std::string(text.text8());
}

TEST(FParser, ReadUntilGivesFieldsAndKeepsTheLastOneWhole)
{
    struct Case
    {
        const char* input;
        const char* terminator;
        bool result;
        const char* field;
        char8 current;
    } const cases[] = {
        {"ab,c", ",", true, "ab", 'c'}, {"ab,", ",", true, "ab", 0},    {"ab", ",", true, "ab", 0},
        {",x", ",", true, "", 'x'},     {"a--b", "--", true, "a", 'b'}, {"a-", "--", true, "a-", 0},
        {"", ",", false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        Parsed parsed(c.input);
        String field;
        EXPECT_EQ(parsed.parser.readUntil(c.terminator, field), c.result);
        EXPECT_EQ(textOf(field), c.field);
        EXPECT_EQ(parsed.parser.getCurrent(), c.current);
    }

    // The explicit length keeps the zero byte in the input. The parser does not read across it to
    // the comma, and the call fails.
    Parsed zeroByte(std::string("a\0b,", 4));
    String field;
    EXPECT_FALSE(zeroByte.parser.readUntil(",", field));

    Parsed fields("one,two,three");
    std::vector<std::string> read;
    // The third call returns "three" although no comma follows, and the fourth finds nothing and
    // ends the loop.
    while (fields.parser.readUntil(",", field))
        read.push_back(textOf(field));
    EXPECT_EQ(read, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(FParser, SkipsAndReadsLines)
{
    Parsed lines("x\n\ny\r\nz");
    // Skipping the line with x also passes the empty line after it, so the parser stands on y.
    EXPECT_TRUE(lines.parser.skipLine());
    EXPECT_EQ(lines.parser.getCurrent(), 'y');
    String line;
    // Neither the CR nor the LF ends up in the line, and both are passed.
    EXPECT_TRUE(lines.parser.readLine(line));
    EXPECT_EQ(textOf(line), "y");
    EXPECT_EQ(lines.parser.getCurrent(), 'z');
    EXPECT_TRUE(lines.parser.readLine(line));
    EXPECT_EQ(textOf(line), "z");
    EXPECT_FALSE(lines.parser.readLine(line));
    EXPECT_FALSE(lines.parser.skipLine());

    lines.parser.restart();
    EXPECT_EQ(lines.parser.getCurrent(), 'x');
}

TEST(FParser, ReadsWordsTokensAndAcceptedCharacters)
{
    Parsed parsed("  key_1 =value\tnext");
    String text;
    // A word cannot start with a space, and the failed call leaves the parser where it was.
    EXPECT_FALSE(parsed.parser.readWord(text));
    EXPECT_EQ(parsed.parser.getCurrent(), ' ');
    parsed.parser.skipSeparators();
    // Adds the underscore to the characters a word may have; letters and digits such as the 1 need
    // no mention.
    parsed.parser.getWordChars().assign("_");
    EXPECT_TRUE(parsed.parser.readWord(text));
    EXPECT_EQ(textOf(text), "key_1");
    parsed.parser.skipSeparators();
    // A character that does not match is not consumed, so the next accept still sees the equals
    // sign.
    EXPECT_FALSE(parsed.parser.accept(':'));
    EXPECT_TRUE(parsed.parser.accept('='));
    // The token ends at the tab, which is passed as well, leaving the parser on the n of "next".
    EXPECT_TRUE(parsed.parser.readToken(text, true));
    EXPECT_EQ(textOf(text), "value");
    EXPECT_EQ(parsed.parser.getCurrent(), 'n');
    String rest;
    // Asking for more than is left gives the four remaining characters and their count.
    EXPECT_EQ(parsed.parser.readChars(rest, 10), 4);
    EXPECT_EQ(textOf(rest), "next");
    EXPECT_FALSE(parsed.parser.accept('x'));
    EXPECT_FALSE(parsed.parser.readToken(text, false));
}

TEST(FParser, SplitsKeyAndValueAtTheFirstEqualsSign)
{
    String key, value;
    EXPECT_TRUE(FParser::splitKeyValue("a=b=c", key, value));
    EXPECT_EQ(textOf(key), "a");
    EXPECT_EQ(textOf(value), "b=c");
    EXPECT_TRUE(FParser::splitKeyValue("a=", key, value));
    // The value "b=c" of the earlier call is replaced by an empty one, not left standing.
    EXPECT_EQ(textOf(value), "");
    EXPECT_FALSE(FParser::splitKeyValue("abc", key, value));
    // Without an equals sign the call fails, yet the whole text is handed back as the key.
    EXPECT_EQ(textOf(key), "abc");
    EXPECT_FALSE(FParser::splitKeyValue(nullptr, key, value));
}

} // namespace
} // namespace Quelmarsh
