/*
 * Tests a doubly linked list through adding, searching and removing at both ends and in the
 * middle. Most checks follow a removal, where links, head, tail and count must all stay in step;
 * adding again afterwards shows whether they did.
 */
#include "base/tdlinkedlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh
{
namespace
{

// Collects the values from head to tail, so it checks the order of the forward links.
std::vector<int32> valuesOf(const TDLinkedList<int32>& list)
{
    std::vector<int32> values;
    list.forEach([&](int32 value) { values.push_back(value); });
    return values;
}

TEST(TDLinkedList, AddsAndTakesAtBothEndsAndByIndex)
{
    TDLinkedList<int32> list;
    list.append(2);
    list.append(3);
    list.prepend(1);
    list.append(4);
    list.append(5);
    EXPECT_EQ(valuesOf(list), (std::vector<int32>{1, 2, 3, 4, 5}));
    EXPECT_EQ(list.at(0), 1);
    EXPECT_EQ(list.at(3), 4); // reached from the tail
    // Out of range reads as 0, which a caller cannot tell from a stored 0; this list holds none.
    EXPECT_EQ(list.at(5), 0);
    EXPECT_EQ(list.at(-1), 0);
    EXPECT_EQ(list.indexOf(4), 3);
    EXPECT_EQ(list.indexOf(9), -1);

    // The removals take a middle node, the head and the tail in turn: {1, 2, 3, 5}, then {2, 3,
    // 5}, then {2, 3}.
    EXPECT_EQ(list.removeAt(3), 4);
    EXPECT_EQ(list.removeFirst(), 1);
    EXPECT_EQ(list.removeLast(), 5);
    EXPECT_EQ(valuesOf(list), (std::vector<int32>{2, 3}));
    EXPECT_EQ(list.count(), 2);

    // Both ends were relinked: adding at either end still links correctly.
    list.prepend(0);
    list.append(9);
    EXPECT_EQ(valuesOf(list), (std::vector<int32>{0, 2, 3, 9}));
}

TEST(TDLinkedList, RemovesTheFirstEqualValueAndReadsMissingElementsAsNull)
{
    TDLinkedList<void*> list;
    int a = 0, b = 0;
    list.append(&a);
    list.append(&b);
    list.append(&a);
    EXPECT_TRUE(list.remove(&a));
    EXPECT_EQ(list.at(0), &b);
    EXPECT_EQ(list.at(1), &a);
    EXPECT_TRUE(list.remove(&a)); // the tail
    EXPECT_FALSE(list.remove(&a));
    // Takes the only element left, so head and tail must both become null.
    EXPECT_EQ(list.removeLast(), &b);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);
    EXPECT_EQ(list.removeAt(0), nullptr);
    list.append(&b); // head and tail were both cleared
    EXPECT_EQ(list.at(0), &b);
    // The failed removals on the empty list must not have lowered the count.
    EXPECT_EQ(list.count(), 1);
}

} // namespace
} // namespace Quelmarsh
