/*
 * Checks which root pathRoot finds in a path's text and that normalizePathSeparators turns
 * backslashes into slashes.
 */
#include "server/pathroots.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

// A drive with no slash is a root only when nothing follows it, so "C:x" has none, and "//host"
// without its closing slash falls back to "/".
TEST(PathRoots, RootOfEveryKindOfPathText)
{
    struct Case
    {
        const char* text;
        const char* root;
    } cases[] = {
        {"C:", "C:"},
        {"/C:", "/C:"},
        {"C:/x", "C:/"},
        {"/C:/x", "/C:/"},
        {"c:/", "c:/"},
        {"C:x", ""},
        {"1:/x", ""},
        {"//host/s/x", "//host/"},
        {"//host/", "//host/"},
        {"//host", "/"},
        {"///", "/"},
        {"/a", "/"},
        {"/", "/"},
        {"a/b", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathRoot(c.text), c.root) << c.text;
}

TEST(PathRoots, OnlyBackslashesChange)
{
    std::string text = "C:\\Lib\\a b/c\\";
    normalizePathSeparators(text);
    EXPECT_EQ(text, "C:/Lib/a b/c/");
}

} // namespace
} // namespace Quelmarsh::Zentrome
