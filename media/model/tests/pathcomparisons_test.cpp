/*
 * Pins the order that comparePaths gives and the two ways in which containsPath finds a path, the
 * list's own lookup and a search for the exact text. Paths keeps what a test makes until the test
 * ends, so tables and lists can use plain pointers.
 */
#include "media/model/variantvalues.h"

#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia
{
namespace
{

// Call it with a text to get a path. The pointer is borrowed and ends with this object.
struct Paths
{
    ~Paths()
    {
        for (FNPath* path : made)
            path->release();
    }
    IPath* operator()(const char16* text)
    {
        made.push_back(FNPath::fromNativePath(text, kPathFile));
        return made.back()->asInterface();
    }
    std::vector<FNPath*> made;
};

// Reduces a result to -1, 0 or 1, so the table does not depend on its size.
int32 sign(int32 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(ComparePaths, OrdersFullTextsWithoutCaseSlashFirst)
{
    Paths path;
    struct Case
    {
        IPath* a;
        IPath* b;
        int32 order;
    };
    // '/' ranks before the blank (0x20) and '-' (0x2D) although its own code is 0x2F. A path comes
    // before those below it, and null before any path.
    const Case cases[] = {
        {path(u"/Vol/A"), path(u"/vol/a"), 0},
        {path(u"/Vol/A/B"), path(u"/Vol/A B"), -1},
        {path(u"/Vol/A/B"), path(u"/Vol/A-B"), -1},
        {path(u"/Vol/A"), path(u"/Vol/A/B"), -1},
        {path(u"/Vol/B"), path(u"/Vol/a"), 1},
        {nullptr, path(u"/Vol"), -1},
        {nullptr, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.order, sign(comparePaths(c.a, c.b)));
        // Swapping the two sides must turn the sign round.
        EXPECT_EQ(-c.order, sign(comparePaths(c.b, c.a)));
    }
}

// A path list whose own lookup finds nothing, so only the exact-text search is left.
class UnsearchablePathList : public ListAdapter<IPath>
{
public:
    int32 indexOf(IPath*) override { return -1; }
};

TEST(ContainsPath, FindsEqualTextsInOtherObjects)
{
    Paths path;
    auto* list = new ListAdapter<IPath>;
    // A null item must be stepped over, not end or break the search.
    list->addItem(nullptr);
    list->addItem(path(u"/Vol/Loops"));
    EXPECT_TRUE(containsPath(list, path(u"/Vol/Loops")));
    EXPECT_TRUE(containsPath(list, path(u"/vol/LOOPS")));
    EXPECT_FALSE(containsPath(list, path(u"/Vol/Loops/x")));
    EXPECT_FALSE(containsPath(list, nullptr));
    EXPECT_FALSE(containsPath(nullptr, path(u"/Vol/Loops")));
    list->release();

    auto* unsearchable = new UnsearchablePathList;
    unsearchable->addItem(nullptr);
    unsearchable->addItem(path(u"/Vol/Loops"));
    EXPECT_TRUE(containsPath(unsearchable, path(u"/Vol/Loops")));
    // The exact search minds case, so a spelling that the plain list finds above is not found
    // here.
    EXPECT_FALSE(containsPath(unsearchable, path(u"/vol/loops")));
    unsearchable->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia
