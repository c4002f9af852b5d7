/*
 * Pins down how string views compare, search, classify characters and hash, in 8-bit, wide and
 * mixed pairs. The cases work on literals and keep no state between tests. Several of them fix
 * exact return values and not just signs, because the result of a comparison depends on the width
 * of the texts and on whether one of them ended early.
 */
#include "base/fstring.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

constexpr auto kSensitive = ConstString::kCaseSensitive;
constexpr auto kInsensitive = ConstString::kCaseInsensitive;

TEST(StringCompare, EmptyTextsAndCounts)
{
    String empty8("", -1);
    String emptyWide;
    EXPECT_EQ(0, empty8.compare(emptyWide));
    EXPECT_EQ(-1, empty8.compare(ConstString("a")));
    EXPECT_EQ(1, ConstString(u"a").compare(emptyWide));
    // A count of 0 compares no characters, so different texts are equal.
    EXPECT_EQ(0, ConstString("abc").compare(ConstString("xyz"), 0));
}

TEST(StringCompare, RawDifferencesAndModes)
{
    struct Case
    {
        ConstString a;
        ConstString b;
        // A negative count compares to the end of the texts; 3 makes "abcX" and "abcY" equal.
        int32 n;
        ConstString::CompareMode mode;
        // Case-sensitive comparison gives the raw difference: 'c' - 'e' is -2 for the wide pair.
        // When one text ends first, the widths part: the 8-bit pair "ab" and "abc" gives 0 - 'c' =
        // -99, the wide pair just -1.
        int32 expected;
    };
    const Case cases[] = {
        {ConstString("abc"), ConstString("abd"), -1, kSensitive, 'c' - 'd'},
        {ConstString("ab"), ConstString("abc"), -1, kSensitive, -'c'},
        {ConstString("ABC"), ConstString("abd"), -1, kInsensitive, 'c' - 'd'},
        {ConstString("abcX"), ConstString("abcY"), 3, kSensitive, 0},
        {ConstString(u"abc"), ConstString(u"abe"), -1, kSensitive, 'c' - 'e'},
        {ConstString(u"ab"), ConstString(u"abc"), -1, kSensitive, -1},
        {ConstString(u"abc"), ConstString(u"ab"), -1, kSensitive, 1},
        {ConstString(u"ÄBC"), ConstString(u"äbd"), -1, kInsensitive, -1},
        {ConstString(u"ÄBC"), ConstString(u"äbc"), -1, kInsensitive, 0},
        // Mixed widths convert the 8-bit side.
        {ConstString(u"ABC"), ConstString("abd"), -1, kInsensitive, -1},
        {ConstString("abd"), ConstString(u"ABC"), -1, kInsensitive, 1},
        // A part view ends at its length, not at the terminator of the text it views.
        {ConstString("abcdef", 3), ConstString("abc"), -1, kSensitive, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.a.compare(c.b, c.n, c.mode)) << c.a.length() << " " << c.b.length();

    // Position 5 is the end of "hello", so an empty rest is compared with "x" and sorts before it.
    EXPECT_EQ(-1, ConstString("hello").compareAt(5, ConstString("x")));
    EXPECT_EQ(0, ConstString("hello").compareAt(3, ConstString("lo")));
}

TEST(StringCompare, NaturalOrder)
{
    // Digits are compared as numbers: 2 sorts before 10, although '2' is greater than '1' as a
    // character.
    EXPECT_LT(ConstString("file2").naturalCompare(ConstString("file10")), 0);
    // Equal numbers are still told apart by their leading zeros; the longer form sorts last.
    EXPECT_GT(ConstString("file007").naturalCompare(ConstString("file7")), 0);
    EXPECT_LT(ConstString("img12a").naturalCompare(ConstString("img12b")), 0);
    EXPECT_LT(ConstString("A1").naturalCompare(ConstString("a1"), kSensitive), 0);
    EXPECT_EQ(0, ConstString("A1").naturalCompare(ConstString("a1"), kInsensitive));
    EXPECT_LT(ConstString(u"file2").naturalCompare(ConstString("file10")), 0);
    // Null pointers are accepted: two of them are equal, and one sorts before a text.
    EXPECT_EQ(0, ConstString::strnatcmp16(nullptr, nullptr));
    EXPECT_EQ(-1, ConstString::strnatcmp8(nullptr, "a"));
}

TEST(StringCompare, PrefixSuffixAndDifferences)
{
    EXPECT_TRUE(ConstString("").startsWith(ConstString("")));
    // An empty prefix matches an empty text, but not a text with content.
    EXPECT_FALSE(ConstString("a").startsWith(ConstString("")));
    EXPECT_TRUE(ConstString("hello").endsWith(ConstString("lo")));
    EXPECT_FALSE(ConstString("hello").endsWith(ConstString("hello!")));
    EXPECT_TRUE(ConstString(u"Hello").startsWith(ConstString("hE"), kInsensitive));
    EXPECT_TRUE(ConstString("hello").contains(ConstString(u"ell")));

    EXPECT_EQ(-1, ConstString("abc").firstDifferentIndex(ConstString("abc")));
    // When one text is the start of the other, the index is the length of the shorter one, here 2;
    // -1 means there is no difference.
    EXPECT_EQ(2, ConstString("ab").firstDifferentIndex(ConstString("abc")));
    EXPECT_EQ(-1, ConstString(u"ABC").firstDifferentIndex(ConstString("abc"), kInsensitive));
}

TEST(StringSearch, Texts)
{
    ConstString text("hello lo");
    EXPECT_EQ(3, text.findNext(0, ConstString("lo")));
    EXPECT_EQ(6, text.findNext(4, ConstString("lo")));
    // The last argument limits where a match may start, not where it ends. The match at 3 is
    // missed with 2 and found with 3, although it covers index 4 as well.
    EXPECT_EQ(-1, text.findNext(0, ConstString("lo"), -1, kSensitive, 2));
    EXPECT_EQ(3, text.findNext(0, ConstString("lo"), -1, kSensitive, 3));
    EXPECT_EQ(6, ConstString(u"hello lo").findNext(4, ConstString("LO"), -1, kInsensitive));
    EXPECT_EQ(6, text.findPrev(-1, ConstString("lo")));
    // Searching backwards from 5 skips the match that starts at 6 and reaches the one at 3.
    EXPECT_EQ(3, text.findPrev(5, ConstString(u"lo")));
    // Empty search text is never found, not even at the start index.
    EXPECT_EQ(-1, text.findNext(0, ConstString("")));
}

TEST(StringSearch, Characters)
{
    ConstString hello("hello");
    // The 'L' stands for either case here, so the first 'l' at 2 matches.
    EXPECT_EQ(2, hello.findNext(0, 'L', kInsensitive));
    EXPECT_EQ(-1, hello.findNext(0, 'L', kSensitive));
    EXPECT_EQ(3, hello.findPrev(-1, 'l'));
    EXPECT_EQ(2, hello.findPrev(2, 'l'));
    EXPECT_EQ(2, hello.countOccurrences('l', 0));
    // Counting starts at index 3, which leaves one of the two letters.
    EXPECT_EQ(1, hello.countOccurrences(u'l', 3));
    EXPECT_EQ(-1, hello.findNext(0, char16(0x3042)));

    ConstString wide(u"héllo");
    EXPECT_EQ(1, wide.findNext(0, '\x8E')); // é in Mac Roman
    EXPECT_EQ(-1, wide.findNext(0, char8(0)));
    // Searching wide text for an 8-bit zero gives -1 even for the count, so callers must not take
    // a negative count for a number of hits.
    EXPECT_EQ(-1, wide.countOccurrences(char8(0), 0));
    EXPECT_EQ(1, wide.findNext(0, u'É', kInsensitive));

    EXPECT_TRUE(hello.testChar8(1, 'e'));
    EXPECT_TRUE(hello.testChar16(1, u'e'));
    // Index 5 is the length of "hello"; the position of the terminator matches 0.
    EXPECT_TRUE(hello.testChar8(5, 0));
    EXPECT_FALSE(wide.testChar16(1, 0));
    EXPECT_TRUE(wide.testChar8(1, '\x8E'));
}

TEST(StringCharacters, ClassesAndCase)
{
    // The widths disagree about the tab: it is a space as an 8-bit character but not as a wide
    // one.
    EXPECT_FALSE(ConstString::isCharSpace16(0x0009));
    EXPECT_TRUE(ConstString::isCharSpace16(0x00A0));
    EXPECT_TRUE(ConstString::isCharSpace16(0x3000));
    EXPECT_TRUE(ConstString::isCharSpace8('\t'));
    // The wide letter test leaves out accented letters, while the case tests below do know them.
    EXPECT_FALSE(ConstString::isCharAlpha16(0x00E9));
    EXPECT_TRUE(ConstString::isCharAlphaNum8('7'));
    EXPECT_FALSE(ConstString::isCharAscii8('\x8E'));
    // A digit has no case and passes as upper case.
    EXPECT_TRUE(ConstString::isCharUpper8('1'));
    EXPECT_FALSE(ConstString::isCharLower8('Q'));
    EXPECT_TRUE(ConstString::isCharUpper16(u'É'));

    EXPECT_EQ(char16(0x00C9), ConstString::toUpper16(0x00E9));
    // The lower case of U+0130 needs two units, an i and a combining dot, so the character stays
    // as it is.
    EXPECT_EQ(char16(0x0130), ConstString::toLower16(0x0130));
    EXPECT_EQ(char16(0x00DF), ConstString::toUpper16(0x00DF)); // ß upper-cases to two units
    // 8-bit case mapping leaves bytes above 127 alone.
    EXPECT_EQ('\x8E', ConstString::toUpper8('\x8E'));
    EXPECT_EQ('a', ConstString::toLower8('A'));

    EXPECT_TRUE(ConstString("a1").isDigit(1));
    // The second character is an Arabic-Indic digit; it does not count as a digit here.
    EXPECT_FALSE(ConstString(u"a١").isDigit(1));
    EXPECT_TRUE(ConstString(u"abc").isAsciiString());
    EXPECT_FALSE(ConstString("ab\x8E").isAsciiString());
}

TEST(StringHash, SignedBytesAndUnits)
{
    // The hash multiplies by 64 and adds the next character: 97 * 64 + 98 = 6306, and 6306 % 50 =
    // 6.
    EXPECT_EQ(6u, ConstString::hashString8("ab", 50));
    EXPECT_EQ(6u, ConstString::hashString16(u"ab", 50));
    // 0xFF adds -1: (0 * 64 - 1) wraps to 2^32 - 1.
    EXPECT_EQ(0xFFFFFFFFu % 1000u, ConstString::hashString8("\xFF", 1000));
    EXPECT_EQ(0u, ConstString::hashString8(nullptr, 50));
    // A modulus of 0 gives 0 and must not reach the division.
    EXPECT_EQ(0u, ConstString::hashString8("ab", 0));
}

} // namespace
} // namespace Quelmarsh
