/*
 * Checks wildcard patterns against whole strings, with and without regard to case, and the
 * storing, restoring and cloning of a pattern with its case flag. A table of patterns and subjects
 * fixes the rules, among them that two adjacent stars turn the pattern into plain text. Another
 * test puts a bound on the matching time, and the storage test compares exact bytes before it
 * reads them back.
 */
#include "cm/cmregularexpression.h"

#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::TestArchive;

struct MatchCase
{
    const char16* pattern;
    const char16* subject;
    bool caseSensitive;
    bool matches;
};

// Makes wide text printable in failure messages. It returns a std::string because the characters
// belong to a temporary String that is gone after the return.
std::string narrow(const char16* text)
{
    return String(text).text8();
}

TEST(CmRegularExpression, MatchesWholeSubjects)
{
    // A star also covers an empty run, so "*.wav" accepts ".wav", but the pattern has to reach the
    // end of the subject, so "a.wav.bak" fails. A backslash makes the next character literal. The
    // last case shows that ignoring case goes beyond ASCII letters.
    const MatchCase cases[] = {
        {u"*.wav", u"a.wav", true, true},
        {u"*.wav", u".wav", true, true},
        {u"*.wav", u"A.WAV", false, true},
        {u"*.wav", u"A.WAV", true, false},
        {u"*.wav", u"a.wav.bak", true, false},
        {u"a?c", u"ac", true, true}, // "?" may stand for no character
        {u"a?c", u"abc", true, true},
        {u"a?c", u"abbc", true, false},
        {u"a*", u"a", true, true},
        {u"a*b", u"a", true, false},
        {u"a*?", u"a", true, false}, // a star cannot cover the end unless it is last
        {u"a*?", u"ab", true, true},
        {u"*", u"", true, true},
        {u"a*b*c", u"aXbYbZc", true, true},
        {u"\\*", u"*", true, true},
        {u"\\*", u"a", true, false},
        {u"a\\?c", u"a?c", true, true},
        {u"a\\?c", u"abc", true, false},
        {u"ab\\", u"ab", true, true}, // a trailing backslash stands for the end
        {u"", u"", true, true},
        {u"", u"a", true, false},
        {u"a**b", u"a**b", true, true}, // plain text
        {u"a**b", u"A**B", false, true},
        {u"a**b", u"A**B", true, false},
        {u"a**b", u"axyzb", true, false},
        {u"**", u"**", true, true},
        {u"a\\**b", u"a*xyzb", true, true}, // escaped star, then a wildcard
        {u"a\\**b", u"axyzb", true, false},
        {u"\u00C4*", u"\u00E4bc", false, true},
    };
    for (const MatchCase& c : cases)
    {
        CmRegularExpression expression(c.pattern, c.caseSensitive);
        EXPECT_EQ(expression.match(c.subject), c.matches)
            << narrow(c.pattern) << " against " << narrow(c.subject)
            << (c.caseSensitive ? "" : " without case");
    }
}

TEST(CmRegularExpression, TellsPlainTextPatterns)
{
    // In the literal "a\\**b" the pattern holds one backslash, which uses up the first star. Only
    // one wildcard star is left, so the rule for two adjacent stars does not apply. Stars with
    // text between them, as in "a*b*", remain wildcards.
    EXPECT_FALSE(CmRegularExpression::isWildcardPattern(u"a**b"));
    EXPECT_FALSE(CmRegularExpression::isWildcardPattern(u"**"));
    EXPECT_TRUE(CmRegularExpression::isWildcardPattern(u"a\\**b"));
    EXPECT_TRUE(CmRegularExpression::isWildcardPattern(u"*"));
    EXPECT_TRUE(CmRegularExpression::isWildcardPattern(u"a*b*"));
}

TEST(CmRegularExpression, ManyStarsAgainstALongSubjectAnswerAtOnce)
{
    CmRegularExpression expression(u"*a*a*a*a*a*a*a*a*a*a*b", true);
    // Without a "b" the match can only fail at the last letter of the pattern, after the stars
    // could have shared out the 60 letters in a vast number of ways. One "b" at the end makes the
    // same pattern match.
    std::u16string subject(60, u'a');
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(expression.match(subject.c_str()));
    subject += u'b';
    EXPECT_TRUE(expression.match(subject.c_str()));
    std::u16string longSubject(20000, u'a');
    EXPECT_FALSE(expression.match(longSubject.c_str()));
    // Exponential backtracking would take years here; the bound only catches that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(CmRegularExpression, StoresPatternAndFlag)
{
    ByteVectorStream out;
    TestArchive writer(&out, 1, nullptr);
    ASSERT_TRUE(CmRegularExpression(u"*.aif", false).store(&writer));
    // UTF-16 text goes out as UTF-8 with its NUL and the marker, then the flag.
    EXPECT_EQ(out.bytes,
              (std::vector<uint8>{0x09, 0, 0, 0, '*', '.', 'a', 'i', 'f', 0, 0xEF, 0xBB, 0xBF, 0, 0}));

    ByteVectorStream in(out.bytes);
    TestArchive reader(&in, 0, nullptr);
    CmRegularExpression restored;
    ASSERT_TRUE(restored.restore(&reader));
    EXPECT_FALSE(restored.isCaseSensitive());
    // Capital letters match this pattern only if the cleared flag came back along with the text.
    EXPECT_TRUE(restored.match(u"LOOP.AIF"));

    // One missing byte at the end must make restore() fail instead of leaving a half-read
    // expression that looks complete.
    ByteVectorStream cut(std::vector<uint8>(out.bytes.begin(), out.bytes.end() - 1));
    TestArchive cutReader(&cut, 0, nullptr);
    EXPECT_FALSE(CmRegularExpression().restore(&cutReader));

    // This copy is deleted through unique_ptr, not released by count as the copies held by owned()
    // are.
    std::unique_ptr<CmRegularExpression> copy(restored.clone());
    EXPECT_TRUE(copy->match(u"x.aif"));
    EXPECT_FALSE(copy->isCaseSensitive());
}

} // namespace
} // namespace Quelmarsh
