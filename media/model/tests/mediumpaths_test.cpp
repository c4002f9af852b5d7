/*
 * Checks how a medium keeps its path and how media are ordered by it. setMediumFilePath stores a
 * path object as the FilePath attribute, getMediumPath reads it back, and compareMediaPaths sorts
 * by it with missing paths first. The last test pins comparePointers to addresses.
 */
#include "media/model/variantvalues.h"

#include "base/iptr.h"
#include "media/model/iattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/tests/mediumtestsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::pathOf;

// A null text leaves the medium without a path, for the missing case of the sorting test.
IPtr<ProxyMedium> mediumAt(const char16* text)
{
    IPtr<ProxyMedium> medium = owned(ProxyMedium::create());
    if (text)
    {
        // The temporary path is let go at the end of this statement, so the medium has to keep it
        // alive by itself.
        EXPECT_TRUE(setMediumFilePath(medium.get(), pathOf(text)->asInterface()));
    }
    return medium;
}

TEST(MediumPath, IsStoredAsFilePathWithItsFlags)
{
    IPtr<ProxyMedium> medium = owned(ProxyMedium::create());
    EXPECT_EQ(nullptr, getMediumPath(medium.get()));
    IPtr<FNPath> path = pathOf(u"/Library/Loops/beat.wav");
    ASSERT_TRUE(setMediumFilePath(medium.get(), path->asInterface()));
    // Compares identity, not text: the very same object must come back.
    EXPECT_EQ(static_cast<IPath*>(path->asInterface()), getMediumPath(medium.get()));
    uint32 flags = 0;
    ASSERT_EQ(kResultOk, medium->getAttributes()->getFlags("FilePath", flags));
    // 10 is 0x2 | 0x8. The caller passes no flags; setMediumFilePath sets them.
    EXPECT_EQ(10u, flags);

    EXPECT_FALSE(setMediumFilePath(nullptr, path->asInterface()));
    EXPECT_FALSE(setMediumFilePath(medium.get(), nullptr));
    EXPECT_EQ(nullptr, getMediumPath(nullptr));
    // A "FilePath" that holds no path is no path.
    FVariant text("/Library/x");
    medium->getAttributes()->set("FilePath", text, 0);
    EXPECT_EQ(nullptr, getMediumPath(medium.get()));
}

TEST(MediumPath, MediaSortByPathWithoutCaseMissingFirst)
{
    IPtr<ProxyMedium> lower = mediumAt(u"/Library/a/b.wav");
    IPtr<ProxyMedium> upper = mediumAt(u"/Library/A/B.wav");
    IPtr<ProxyMedium> later = mediumAt(u"/Library/a b.wav");
    IPtr<ProxyMedium> none = mediumAt(nullptr);
    EXPECT_EQ(0, compareMediaPaths(lower.get(), upper.get()));
    // '/' sorts before every other character.
    EXPECT_LT(compareMediaPaths(lower.get(), later.get()), 0);
    // By character code the blank (0x20) comes before '/' (0x2F), which would turn this order
    // round.
    EXPECT_GT(compareMediaPaths(later.get(), upper.get()), 0);
    EXPECT_LT(compareMediaPaths(none.get(), lower.get()), 0);
    EXPECT_GT(compareMediaPaths(lower.get(), nullptr), 0);
    // A medium without a path and no medium at all rank equal.
    EXPECT_EQ(0, compareMediaPaths(none.get(), nullptr));
}

TEST(ComparePointers, ComparesAddressesOnly)
{
    // Equal values, so only the addresses can decide; elements of one array have a defined order.
    const int values[2] = {1, 1};
    EXPECT_EQ(0, comparePointers(&values[0], &values[0]));
    EXPECT_EQ(-1, comparePointers(&values[0], &values[1]));
    EXPECT_EQ(1, comparePointers(&values[1], &values[0]));
    // The type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(-1, comparePointers<int>(nullptr, &values[0]));
}

} // namespace
} // namespace Quelmarsh::QmMedia
