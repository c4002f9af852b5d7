/*
 * Checks the operations that change a string in place: inserting, replacing, removing, trimming,
 * setting single characters and changing case. The tests run an operation and then compare the
 * whole text, often with the return value, which tells whether or how often something changed.
 * Edge cases at the end of the text recur throughout, since an index equal to the length is
 * accepted by some operations and ignored by others. Tests that depend on an 8-bit encoding choose
 * it themselves with a DefaultEncoding object.
 */
#include "base/fstring.h"
#include "base/tests/fstring_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

TEST(StringEdit, AppendAndInsertFollowTheWidthRules)
{
    String appended;
    appended.append("abc");
    EXPECT_EQ("abc", narrowText(appended));

    // Starts from the same empty wide string as above, but with insertAt the text is expected as
    // wide text instead of 8-bit text.
    String inserted;
    inserted.insertAt(0, "abc");
    EXPECT_EQ(u"abc", wideText(inserted));

    String narrow("abc");
    narrow.append(u"é");
    EXPECT_EQ(u"abcé", wideText(narrow));

    String chars("ab");
    // Appending the zero character adds nothing, whatever the count; the next call continues
    // directly behind "ab".
    chars.append(char8(0), 1);
    chars.append('x', 3);
    EXPECT_EQ("abxxx", narrowText(chars));
    chars.append(ConstString("yz-", 2));
    EXPECT_EQ("abxxxyz", narrowText(chars));
    chars.append(chars.text8());
    EXPECT_EQ("abxxxyz", narrowText(chars)) << "the own buffer is not appended";

    String three("abc");
    // Index 5 lies past the end and is ignored, whereas index 3, equal to the length, appends.
    three.insertAt(5, "X");
    EXPECT_EQ("abc", narrowText(three));
    three.insertAt(3, "X");
    EXPECT_EQ("abcX", narrowText(three));
    // A part of the own text as the source survives the reallocation.
    three.insertAt(0, ConstString(three, 1, 2));
    EXPECT_EQ("bcabcX", narrowText(three));
}

TEST(StringEdit, RangesAndRemoval)
{
    struct Case
    {
        const char8* text;
        int32 index;
        int32 span;
        const char8* by;
        const char8* expected;
    };
    // A span of 0 changes nothing, a negative one reaches to the end, and one that is too long is
    // clipped. An index at or past the length leaves the text alone.
    const Case cases[] = {
        {"abc", 1, 0, "X", "abc"}, {"abc", 1, -1, "XY", "aXY"}, {"abc", 1, 1, "XYZ", "aXYZc"},
        {"abc", 3, 1, "X", "abc"}, {"abc", 0, 9, "", ""},       {"abc", 4, 1, "X", "abc"},
    };
    for (const Case& c : cases)
    {
        String string(c.text);
        string.replace(c.index, c.span, c.by);
        EXPECT_EQ(c.expected, narrowText(string)) << c.text << " " << c.index << " " << c.span;
    }
    String wide(u"abc");
    // Replacing by an empty text removes the span.
    wide.replace(1, 1, "");
    EXPECT_EQ(u"ac", wideText(wide));

    String removal("abcdef");
    removal.remove(6, 1);
    EXPECT_EQ("abcdef", narrowText(removal));
    removal.remove(1, 100);
    EXPECT_EQ("a", narrowText(removal));
    // A negative count removes everything from the index on. Removing from 0 also gives up the
    // buffer, so the raw pointer is null and not an empty text.
    removal.remove(0, -1);
    EXPECT_EQ(nullptr, removal.rawBuffer());
}

TEST(StringEdit, Occurrences)
{
    String banana("banana");
    // Returns the number of replacements. The search goes on behind the inserted text, otherwise
    // the new "aa" would match again without end.
    EXPECT_EQ(3, banana.replace("a", "aa", true));
    EXPECT_EQ("baanaanaa", narrowText(banana));
    EXPECT_EQ(0, banana.replace("x", "y", true));
    EXPECT_EQ(0, banana.replace(nullptr, "y"));

    String wide(u"Banana");
    // Without the flag for all occurrences just the first match changes; the second "na" stays.
    EXPECT_EQ(1, wide.replace(u"NA", u"-", false, ConstString::kCaseInsensitive));
    EXPECT_EQ(u"Ba-na", wideText(wide));

    String removed("banana");
    // Both occurrences go: "banana" becomes "bana" and then "ba".
    EXPECT_TRUE(removed.removeSubString(ConstString("an")));
    EXPECT_EQ("ba", narrowText(removed));
    // Every search starts again at 0, so removals join new matches.
    String joined("aabb");
    EXPECT_TRUE(joined.removeSubString(ConstString("ab")));
    EXPECT_EQ("", narrowText(joined));
    EXPECT_FALSE(joined.removeSubString(ConstString("ab")));
}

TEST(StringEdit, CharacterSets)
{
    String narrow("axbyc");
    // In 8-bit text a replacement of 0 puts in spaces; wide text refuses it and stays unchanged,
    // as the next case shows.
    EXPECT_TRUE(narrow.replaceChars8("xy", 0));
    EXPECT_EQ("a b c", narrowText(narrow));
    String wide(u"axbyc");
    EXPECT_FALSE(wide.replaceChars8("xy", 0));
    EXPECT_EQ(u"axbyc", wideText(wide));
    EXPECT_TRUE(wide.replaceChars8("xy", '_'));
    EXPECT_EQ(u"a_b_c", wideText(wide));

    String eight("abc");
    // On 8-bit text a wide set of two characters is refused, while a set of one works.
    EXPECT_FALSE(eight.replaceChars16(u"ab", u'-'));
    EXPECT_TRUE(eight.replaceChars16(u"b", u'-'));
    EXPECT_EQ("a-c", narrowText(eight));

    String removal(u"a-b_c");
    EXPECT_TRUE(removal.removeChars8("-_"));
    EXPECT_EQ(u"abc", wideText(removal));
    String groups("a 1-b");
    // The group names what is removed, so the letters are what remains.
    groups.removeChars(ConstString::kNotAlpha);
    EXPECT_EQ("ab", narrowText(groups));
}

TEST(StringEdit, Trim)
{
    struct Case
    {
        const char8* text;
        ConstString::CharGroup group;
        const char8* expected;
        bool changed;
    };
    const Case cases[] = {
        {"  ab\t\n", ConstString::kSpace, "ab", true},  {"ab", ConstString::kSpace, "ab", false},
        {"12ab34", ConstString::kNotAlpha, "ab", true}, {"--a1--", ConstString::kNotAlphaNum, "a1", true},
        {"   ", ConstString::kSpace, "", true},
    };
    for (const Case& c : cases)
    {
        String string(c.text);
        EXPECT_EQ(c.changed, string.trim(c.group)) << c.text;
        EXPECT_EQ(c.expected, narrowText(string)) << c.text;
    }
    // U+00A0 is kept at the end although isCharSpace16 accepts it, so trimming cannot be swapped
    // for that test without changing results.
    String noBreak(u" ab\u00A0");
    EXPECT_TRUE(noBreak.trim(ConstString::kSpace));
    EXPECT_EQ(u"ab\u00A0", wideText(noBreak));
    String nothing;
    EXPECT_FALSE(nothing.trim());
}

TEST(StringEdit, SetCharacters)
{
    String grown("abc");
    // Setting past the end grows the text: indexes 3 and 4 are filled with spaces and the length
    // goes from 3 to 6.
    EXPECT_TRUE(grown.setChar8(5, 'x'));
    EXPECT_EQ("abc  x", narrowText(grown));
    String cut("abc");
    // Writing a zero ends the text there, so the length drops to the index.
    EXPECT_TRUE(cut.setChar8(1, 0));
    EXPECT_EQ(1, cut.length());
    String wide(u"abc");
    EXPECT_TRUE(wide.setChar8(1, '\x8E'));
    EXPECT_EQ(u"aéc", wideText(wide));

    // In this encoding U+3042 needs two bytes and cannot be stored as one character. The refusal
    // must come before the text grows, or spaces would be left behind.
    DefaultEncoding japanese(kCFStringEncodingShiftJIS_X0213);
    String refused("abc");
    EXPECT_FALSE(refused.setChar16(5, 0x3042));
    EXPECT_EQ("abc", narrowText(refused));
    EXPECT_TRUE(refused.setChar16(1, u'B'));
    EXPECT_EQ("aBc", narrowText(refused));
}

TEST(StringEdit, Case)
{
    DefaultEncoding macRoman(kCFStringEncodingMacRoman);
    // The byte 0x8E is é in Mac Roman; in 8-bit text upper-casing changes the ASCII letters and
    // leaves it.
    String narrow("caf\x8E");
    narrow.toUpper();
    EXPECT_EQ("CAF\x8E", narrowText(narrow));
    String wide(u"café");
    wide.toUpper();
    EXPECT_EQ(u"CAFÉ", wideText(wide));
    // The length never changes: ß keeps its place, a final sigma is still found.
    String german(u"straße");
    german.toUpper();
    EXPECT_EQ(u"STRAßE", wideText(german));
    String greek(u"ΟΔΟΣ");
    greek.toLower();
    EXPECT_EQ(u"οδος", wideText(greek));
    String one(u"abc");
    // With an index just one character changes; index 7 lies outside the text and is ignored.
    one.toUpper(1);
    one.toLower(7);
    EXPECT_EQ(u"aBc", wideText(one));
}

} // namespace
} // namespace Quelmarsh
