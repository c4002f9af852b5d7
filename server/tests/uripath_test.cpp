/*
 * Turns a table of URI texts into paths and compares the text each path gives back, covering dot
 * segments, percent escapes, archive separators, non-ASCII letters and the empty text.
 */
#include "server/uripath.h"

#include "base/fstring.h"
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

std::string textOf(FNPath& path)
{
    String text;
    path.getText(text);
    // Converted to UTF-8 first, so that letters such as Ü compare byte for byte with the literals.
    text.toMultiByte(kCP_Utf8);
    return text.text8();
}

TEST(UriPath, PlainDriveNetworkAndArchiveTextsBecomeNativePaths)
{
    struct Case
    {
        const char* uri;
        const char* text;
    } cases[] = {
        {"/Lib/A", "/Lib/A"},       {"/Lib/./A/../B", "/Lib/B"},
        {"/Lib/x%20y", "/Lib/x y"}, {"vfs://lib/x.pack//x", "vfs:///lib/x.pack//x"},
        {"/Lib/Ünï", "/Lib/Ünï"},   {"", ""},
    };
    for (const Case& c : cases)
    {
        const IPtr<FNPath> path = owned(pathFromUri(c.uri, kPathFolder));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(textOf(*path), c.text) << c.uri;
    }
}

} // namespace
} // namespace Quelmarsh::Zentrome
