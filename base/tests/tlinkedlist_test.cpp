/*
 * Checks appending, removing and walking the linked list by comparing its values with expected
 * vectors.
 */
#include "base/tlinkedlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh
{
namespace
{

std::vector<int32> valuesOf(const TLinkedList<int32>& list)
{
    std::vector<int32> values;
    list.forEach([&](int32 value) { values.push_back(value); });
    return values;
}

TEST(TLinkedList, AppendsAtTheEndAndRemovesTheFirstEqualValue)
{
    TLinkedList<int32> list;
    for (int32 value : {1, 2, 3, 2})
        list.append(value);
    EXPECT_EQ(valuesOf(list), (std::vector<int32>{1, 2, 3, 2}));

    // Of the two equal values the earlier one goes: 1, 2, 3, 2 becomes 1, 3, 2.
    EXPECT_TRUE(list.remove(2));
    EXPECT_EQ(valuesOf(list), (std::vector<int32>{1, 3, 2}));
    EXPECT_TRUE(list.remove(2)); // the last node: appending must still link behind the new tail
    list.append(4);
    EXPECT_EQ(valuesOf(list), (std::vector<int32>{1, 3, 4}));
    // A value that is not there answers false and leaves the count at 3.
    EXPECT_FALSE(list.remove(9));
    EXPECT_EQ(list.count(), 3);
}

TEST(TLinkedList, AWalkSurvivesRemovingTheValueJustHandedOut)
{
    TLinkedList<int32> list;
    for (int32 value : {1, 2, 3})
        list.append(value);
    std::vector<int32> seen;
    for (TLinkedList<int32>::Iterator it(list); !it.done();)
    {
        int32 value = it.next();
        seen.push_back(value);
        // This takes out the node `next` has just read, so the iterator must not need that node to
        // go on.
        list.remove(value);
    }
    EXPECT_EQ(seen, (std::vector<int32>{1, 2, 3}));
    EXPECT_TRUE(list.isEmpty());
    list.append(5); // head and tail were both cleared
    EXPECT_EQ(valuesOf(list), (std::vector<int32>{5}));
}

} // namespace
} // namespace Quelmarsh
