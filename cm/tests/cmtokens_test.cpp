/*
 * Checks how CmTokens walks a text with a set of separators that may change from call to call. A
 * step gives a token, and lastSeparator then tells which character ended it, with 0 for the end of
 * the text. walk records both for several calls in a row.
 */
#include "cm/cmtokens.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Step = std::pair<std::u16string, char16>;

std::vector<Step> walk(CmTokens& tokens, const char16* separators, int count)
{
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
    {
        // The separator is read after the token, since nextToken sets it.
        std::u16string token = tokens.nextToken(separators);
        steps.emplace_back(token, tokens.lastSeparator());
    }
    return steps;
}

TEST(CmTokens, SplitsAtAnySeparatorSkippingRuns)
{
    CmTokens tokens(u",,a,b;c");
    EXPECT_EQ(tokens.lastSeparator(), u'\n');
    EXPECT_EQ(walk(tokens, u",;", 5),
              (std::vector<Step>{{u"a", u','}, {u"b", u';'}, {u"c", 0}, {u"", 0}, {u"", 0}}));
}

TEST(CmTokens, TrailingSeparatorsKeepTheLastSeparator)
{
    CmTokens tokens(u"a;;");
    // The second call finds only separators: its token is empty, but u';' stays the last separator
    // until the third call.
    EXPECT_EQ(walk(tokens, u";", 3), (std::vector<Step>{{u"a", u';'}, {u"", u';'}, {u"", 0}}));
}

TEST(CmTokens, AnEmptySetGivesTheWholeRest)
{
    CmTokens tokens(u"a,b c");
    EXPECT_EQ(walk(tokens, u"", 2), (std::vector<Step>{{u"a,b c", 0}, {u"", 0}}));
    tokens.restart();
    EXPECT_EQ(std::u16string(tokens.nextToken(u",")), u"a");
    // The comma that ended "a" is still unread, so a null set returns it with the rest.
    EXPECT_EQ(std::u16string(tokens.nextToken(nullptr)), u",b c");
}

TEST(CmTokens, CopiesStartAfreshAndCompareByText)
{
    CmTokens tokens(u"x/y/z");
    tokens.nextToken(u"/");
    CmTokens copy(tokens);
    // A copy takes over the last separator but not the position, which goes back to the start.
    EXPECT_EQ(copy.lastSeparator(), u'/');
    EXPECT_EQ(std::u16string(copy.nextToken(u"/")), u"x");
    EXPECT_TRUE(copy.isEqual(&tokens));
    EXPECT_EQ(copy.compare(&tokens), 0);
    EXPECT_EQ(copy.hash(97), tokens.hash(97));

    CmTokens other(u"x/y");
    EXPECT_FALSE(other.isEqual(&tokens));
    other = tokens;
    EXPECT_EQ(std::u16string(other.nextToken(u"/")), u"x");

    CmTokens empty;
    EXPECT_EQ(std::u16string(empty.nextToken(u"/")), u"");
    EXPECT_EQ(empty.lastSeparator(), 0);
}

} // namespace
} // namespace Quelmarsh
