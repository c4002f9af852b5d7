/*
 * Checks how paths are taken apart, normalised and joined by their text: backslashes become
 * slashes, a root is separated from the rest, and segments are put together again. The irregular
 * inputs sit in tables, and the text of a failing case is added to the message.
 */
#include "core/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

TEST(Path, BackslashesBecomeSlashes)
{
    EXPECT_EQ("//server/share/a", Path("\\\\server\\share\\a").text());
    EXPECT_EQ(16u, Path("\\\\server\\share\\a").length());
}

TEST(Path, RootNames)
{
    // A drive is a root if the text ends after the colon or a slash follows, so "c:x" has none. A
    // server root needs a slash after the server's name; "//ab" falls back to the root "/".
    struct Case
    {
        const char* text;
        const char* root;
        const char* relative;
    } cases[] = {
        {"C:", "C:", ""},
        {"/C:", "/C:", ""},
        {"C:/", "C:/", ""},
        {"/C:/a", "/C:/", "a"},
        {"c:x", "", "c:x"},
        {"/c:x", "/", "c:x"},
        {"//server/share", "//server/", "share"},
        {"//ab", "/", "ab"},
        {"//", "/", ""},
        {"/a//b", "/", "a//b"},
        {"///a", "///", "a"},
        {"a/b", "", "a/b"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Path path(c.text);
        EXPECT_EQ(c.root, path.rootName());
        EXPECT_EQ(*c.root != 0, path.hasRootName());
        EXPECT_EQ(c.relative, path.relativePath());
    }
}

TEST(Path, Segments)
{
    // The root is one segment and keeps its slash, while empty pieces vanish. The extra
    // parentheses stop the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<String>{"/", "a", "b"}), Path("/a//b/").segments());
    EXPECT_EQ((std::vector<String>{"//server/", "share", "a"}), Path("//server/share/a").segments());
    EXPECT_EQ((std::vector<String>{"C:/", "x"}), Path("C:/x").segments());
    EXPECT_EQ((std::vector<String>{"a"}), Path("a").segments());
    EXPECT_TRUE(Path("").segments().empty());
}

TEST(Path, LexicalNormalisation)
{
    // A ".." removes the segment before it. With none left, it stays in a relative path but is
    // dropped behind a root: "a/../.." gives "..", "/.." gives "/".
    struct Case
    {
        const char* text;
        const char* normal;
    } cases[] = {
        {"/a/./b/../c", "/a/c"},
        {"a/../..", ".."},
        {"./", "."},
        {".", "."},
        {"/a/b/", "/a/b"},
        {"a//b", "a/b"},
        {"a/..", ""},
        {"../../a", "../../a"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/../../a/..", "/"},
        {"C:/../x", "C:/x"},
        {"//server/share/../..", "//server/"},
        {"//server/share/./a", "//server/share/a"},
        {"a\\.\\b", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.normal, Path(c.text).lexicallyNormal().text()) << c.text;
}

TEST(Path, FromSegments)
{
    // The root already ends in a slash, so none is added after it.
    EXPECT_EQ("/a/b", Path::fromSegments({"/", "a", "b"}).text());
    EXPECT_EQ("//server/share", Path::fromSegments({"//server/", "share"}).text());
    EXPECT_EQ("a/b", Path::fromSegments({"a", "b"}).text());
    EXPECT_EQ("x/y", Path::fromSegments({"x\\y"}).text());
    EXPECT_EQ("", Path::fromSegments({}).text());
}

TEST(Path, AppendPathComponentPutsOneSlashBetween)
{
    // An empty path gets no slash, which would turn the relative "b" into "/b".
    struct Case
    {
        const char* path;
        const char* name;
        const char* joined;
    };
    const Case cases[] = {
        {"/a/Contents", "Components", "/a/Contents/Components"},
        {"/a/Contents/", "Components", "/a/Contents/Components"},
        {"/a", "/b", "/a/b"},
        {"/a/", "//b", "/a/b"},
        {"", "b", "b"},
        {"/", "b", "/b"},
        {"/a", "", "/a"},
    };
    for (const Case& c : cases)
    {
        String path = c.path;
        appendPathComponent(path, c.name);
        EXPECT_EQ(c.joined, path) << c.path << " + " << c.name;
    }
}

} // namespace
} // namespace Quelmarsh::Core
