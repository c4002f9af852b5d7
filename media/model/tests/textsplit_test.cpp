/*
 * Checks a splitter that cuts at each character found in a delimiter set, and a trimmer that
 * strips blanks from both ends of a text.
 */
#include "media/model/io/textsplit.h"

#include <gtest/gtest.h>

namespace Quelmarsh::MediaIO
{
namespace
{

using Pieces = std::vector<std::string>;

TEST(SplitText, KeepsEmptyPiecesUnlessAskedToSkipThem)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        bool skipEmpty;
        Pieces pieces;
    };
    // Without skipping, n delimiters give n + 1 pieces: three in ",a;b," give four, and an empty
    // text gives one empty piece.
    const Case cases[] = {
        {"a,,b", ",", false, {"a", "", "b"}},
        {"a,,b", ",", true, {"a", "b"}},
        {",a;b,", ",;", false, {"", "a", "b", ""}},
        {",a;b,", ",;", true, {"a", "b"}},
        {"", ",", false, {""}},
        {"", ",", true, {}},
        {"\xC3\xA9,x", ",", false, {"\xC3\xA9", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitText(c.text, c.delimiters, c.skipEmpty), c.pieces) << c.text;
}

TEST(TrimText, RemovesBlanksAtBothEndsOnly)
{
    EXPECT_EQ(trimText(" \t f_x \r\n"), "f_x");
    EXPECT_EQ(trimText("a b"), "a b");
    EXPECT_EQ(trimText(" \n\r\t"), "");
    EXPECT_EQ(trimText(""), "");
}

} // namespace
} // namespace Quelmarsh::MediaIO
