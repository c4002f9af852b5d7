/*
 * Checks the two path relations of the scanner, "below" and "overlap", with a table of path pairs
 * and with null and empty input.
 */
#include "media/service/scanning/pathoverlap.h"

#include "media/service/scanning/tests/scanningtestsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using Testing::folderPath;

TEST(PathOverlap, BelowMeansInsideAtASlashBoundaryWithoutRegardToCase)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool below;
        bool overlap;
    };
    // "/a/bc" begins with the text "/a/b", but the next character is no slash, so the two are
    // unrelated. Equal paths overlap without being below each other, and a slash at the folder's
    // end changes nothing.
    const Case cases[] = {
        {"/a/b/c", "/a/b", true, true},  {"/A/B/c", "/a/b", true, true},  {"/a/b", "/a/b", false, true},
        {"/a/b", "/A/B", false, true},   {"/a/bc", "/a/b", false, false}, {"/a/b", "/a/b/c", false, true},
        {"/a/b/c", "/a/b/", true, true}, {"/a", "/b", false, false},      {"/", "/", false, true},
        {"/x", "/", true, true},
    };
    for (const Case& c : cases)
    {
        auto path = folderPath(c.path);
        auto folder = folderPath(c.folder);
        EXPECT_EQ(isPathBelow(path.get(), folder.get()), c.below) << c.path << " in " << c.folder;
        EXPECT_EQ(pathsOverlap(path.get(), folder.get()), c.overlap) << c.path << " and " << c.folder;
        // Overlap must not depend on the order of its arguments, while "below" does.
        EXPECT_EQ(pathsOverlap(folder.get(), path.get()), c.overlap) << c.folder << " and " << c.path;
    }
}

TEST(PathOverlap, EmptyFoldersAndMissingPathsAreBelowNothing)
{
    EXPECT_FALSE(isPathTextBelow(u"/a", u""));
    EXPECT_FALSE(isPathTextBelow(nullptr, u"/a"));
    auto path = folderPath("/a");
    EXPECT_FALSE(isPathBelow(path.get(), nullptr));
    EXPECT_FALSE(pathsOverlap(nullptr, path.get()));
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
