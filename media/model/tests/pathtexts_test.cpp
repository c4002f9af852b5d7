/*
 * Checks small helpers for path and name texts: finding dot names in a path, accepting plain
 * names, writing bytes as hex digits and replacing non-ASCII characters.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "media/model/pathtexts.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Quelmarsh::Testing::nativePath;

TEST(PathTexts, InsideDotFolder)
{
    EXPECT_TRUE(isInsideDotFolder(nativePath("/Vol/.cache/sub/a.wav")->asInterface()));
    // A dot at the start of the file's own name counts as well, while a dot inside a name, as in
    // Lib.x, does not.
    EXPECT_TRUE(isInsideDotFolder(nativePath("/Vol/Lib/.a.wav")->asInterface()));
    EXPECT_FALSE(isInsideDotFolder(nativePath("/Vol/Lib.x/a.wav")->asInterface()));
    EXPECT_FALSE(isInsideDotFolder(nullptr));
}

TEST(PathTexts, PlainNames)
{
    // 63 characters is the longest accepted length; one more is refused.
    const std::string longest(63, 'a');
    const std::pair<std::string, bool> cases[] = {
        {"Drums01", true}, {longest, true},  {"", false},      {longest + "a", false},
        {"a.b", false},    {" lead", false}, {"lead ", false}, {"a/b", false},
        {"a:b", false},    {"a*b", false},   {"a\"b", false},  {"a|b", false},
        {"a\\b", false},   {"a\tb", false},  {"con", false}, // a reserved device name
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidPlainName(text.c_str()), valid) << '"' << text << '"';
    EXPECT_FALSE(isValidPlainName(nullptr));
}

TEST(PathTexts, HexText)
{
    const uint8 bytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(toHexText(bytes, 2), "00AB");
    EXPECT_EQ(toHexText(bytes, 3), "00AB7F");
    EXPECT_EQ(toHexText(bytes, 0), "");
}

TEST(PathTexts, NonAsciiCharactersAreReplacedOneForOne)
{
    String text(u"Caf\u00e9 \u266b");
    replaceNonAsciiCharacters(text, '_');
    EXPECT_FALSE(text.isWideString());
    // Six characters stay six: é and the note each become one underscore, and the text ends up as
    // an 8-bit string.
    EXPECT_EQ(text.length(), 6);
    EXPECT_STREQ(text.text8(), "Caf_ _");
}

} // namespace
} // namespace Quelmarsh::QmMedia
