/*
 * Checks the structure of the B-tree as well as its contents. Small trees are written out as text,
 * level by level, and compared with the shape that a split, a borrow or a merge must give. Larger
 * random trees are walked by checkNode and compared with a map of counts per key. Elements are
 * ordered by key alone, and the tag tells equal ones apart.
 */
#include "cm/cmbtree.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace Quelmarsh
{
namespace
{

using CmTest::makeValue;
using CmTest::Value;

// A value's key, with its tag as a letter: 1a is key 1, tag 1.
std::string nameOf(const CmObject* element)
{
    auto* value = static_cast<const Value*>(element);
    std::string name = std::to_string(value->key);
    if (value->tag > 0) name += static_cast<char>('a' + value->tag - 1);
    return name;
}

// The tree level by level: "[2 4] / [1] [3] [5]".
std::string shapeOf(const CmBTree& tree)
{
    std::string shape;
    std::vector<const CmBTree::Node*> level;
    if (tree.getRoot()) level.push_back(tree.getRoot());
    while (!level.empty())
    {
        std::vector<const CmBTree::Node*> below;
        if (!shape.empty()) shape += " / ";
        for (size_t n = 0; n < level.size(); ++n)
        {
            shape += n ? " [" : "[";
            for (int32 i = 0; i < level[n]->count; ++i)
                shape += (i ? " " : "") + nameOf(level[n]->items[i]);
            shape += "]";
            // An inner node has one child more than it has items, hence the <=. Leaves add
            // nothing, so the level after them is empty and ends the loop.
            for (int32 i = 0; i <= level[n]->count && !level[n]->isLeaf(); ++i)
                below.push_back(level[n]->children[i]);
        }
        level = below;
    }
    return shape;
}

std::vector<std::string> namesInOrder(const CmContainer& container)
{
    std::vector<std::string> names;
    for (CmObject* element : CmTest::elementsOf(container))
        names.push_back(nameOf(element));
    return names;
}

// Checks every structural rule of the tree below the node; answers the leaf depth.
int32 checkNode(const CmBTree& tree, const CmBTree::Node* node, const CmBTree::Node* parent, int32 depth)
{
    // Half the order, rounded up, less one: 1 for orders 3 and 4, 2 for orders 5 and 6. The root
    // is exempt and needs just one item.
    const int32 minimum = (tree.getOrder() + 1) / 2 - 1;
    EXPECT_EQ(node->parent, parent);
    EXPECT_LE(node->count, tree.getOrder() - 1);
    EXPECT_GE(node->count, parent ? minimum : 1);
    if (node->isLeaf())
    {
        for (int32 i = 0; i <= node->count; ++i)
            EXPECT_EQ(node->children[i], nullptr);
        return depth;
    }
    int32 leafDepth = -1;
    for (int32 i = 0; i <= node->count; ++i)
    {
        EXPECT_NE(node->children[i], nullptr);
        // EXPECT_NE records the failure and carries on, so a null child has to be skipped before
        // the recursion reads it.
        if (!node->children[i]) continue;
        int32 childDepth = checkNode(tree, node->children[i], node, depth + 1);
        if (leafDepth < 0) leafDepth = childDepth;
        EXPECT_EQ(childDepth, leafDepth) << "leaves at different depths";
    }
    return leafDepth;
}

// A tree of order 3 holding 1 to 5 in the shape [2 4] / [1] [3] [5].
IPtr<CmBTree> treeOfFive(std::vector<IPtr<Value>>& values)
{
    auto tree = owned(new CmBTree(3));
    for (int32 key = 1; key <= 5; ++key)
    {
        values.push_back(makeValue(key));
        tree->add(values.back());
    }
    return tree;
}

TEST(CmBTree, SplitsGrowTheTreeFromTheTop)
{
    std::vector<IPtr<Value>> values;
    auto tree = owned(new CmBTree(3));
    for (int32 key = 1; key <= 3; ++key)
    {
        values.push_back(makeValue(key));
        tree->add(values.back());
    }
    // The third item is one too many for a node of order 3, and the middle one, 2, moves up into a
    // new root. At 5 the leaf 3 4 5 splits the same way and 4 joins 2 in the root.
    EXPECT_EQ(shapeOf(*tree), "[2] / [1] [3]");
    EXPECT_EQ(tree->height(), 2);
    for (int32 key = 4; key <= 5; ++key)
    {
        values.push_back(makeValue(key));
        tree->add(values.back());
    }
    EXPECT_EQ(shapeOf(*tree), "[2 4] / [1] [3] [5]");
    EXPECT_EQ(tree->getCount(), 5);
    EXPECT_FALSE(tree->add(nullptr));
}

TEST(CmBTree, DeletionBorrowsAndMergesWithTheSiblings)
{
    struct Case
    {
        std::vector<int32> added;   // beyond 1 to 5
        std::vector<int32> removed; // in this order
        std::vector<std::string> shapes;
    };
    // Taking out 1 empties its leaf; its sibling 3 has nothing to spare, so both merge around the
    // separator 2. Taking out 5 then borrows from 2 3: 3 moves up and 4 comes down. The second
    // case merges 3 with the separator 4. In the third, 5 6 on the right can spare an item: 5
    // moves up and 4 comes down into the emptied leaf.
    const Case cases[] = {
        {{}, {1, 5}, {"[4] / [2 3] [5]", "[3] / [2] [4]"}},
        {{}, {5}, {"[2] / [1] [3 4]"}},
        {{6}, {3}, {"[2 5] / [1] [4] [6]"}},
    };
    for (const Case& c : cases)
    {
        std::vector<IPtr<Value>> values;
        auto tree = treeOfFive(values);
        for (int32 key : c.added)
        {
            values.push_back(makeValue(key));
            tree->add(values.back());
        }
        for (size_t i = 0; i < c.removed.size(); ++i)
        {
            EXPECT_TRUE(tree->remove(makeValue(c.removed[i])));
            EXPECT_EQ(shapeOf(*tree), c.shapes[i]);
        }
    }
}

TEST(CmBTree, SmallOrdersActAsThreeAndOrderFourHoldsThreeItems)
{
    for (int32 order : {-1, 0, 1, 2, 3})
        EXPECT_EQ(CmBTree(order).getOrder(), 3) << order;

    std::vector<IPtr<Value>> values = CmTest::makeValues(4);
    auto tree = owned(new CmBTree(4));
    for (int32 i = 0; i < 3; ++i)
        tree->add(values[i]);
    EXPECT_EQ(shapeOf(*tree), "[0 1 2]");
    tree->add(values[3]);
    // The fourth item overfills the node. The one at index 2 moves up, which leaves two items on
    // the left and one on the right.
    EXPECT_EQ(shapeOf(*tree), "[2] / [0 1] [3]");
}

TEST(CmBTree, RemovingEverythingLeavesNoRoot)
{
    std::vector<IPtr<Value>> values;
    auto tree = treeOfFive(values);
    for (int32 key : {3, 1, 5, 2, 4})
        EXPECT_TRUE(tree->remove(makeValue(key)));
    // The last removal drops the root node too, so remove and the iterator have to cope with a
    // null root.
    EXPECT_EQ(tree->getRoot(), nullptr);
    EXPECT_EQ(tree->height(), 0);
    EXPECT_EQ(tree->getCount(), 0);
    EXPECT_FALSE(tree->remove(makeValue(3)));
    std::unique_ptr<CmIterator> iterator(tree->newIterator());
    EXPECT_TRUE(iterator->atEnd());
}

TEST(CmBTree, EqualElementsKeepInsertionOrderAndRemoveTakesAnEqualOne)
{
    auto first = makeValue(1, 1);
    auto second = makeValue(1, 2);
    auto tree = owned(new CmBTree);
    tree->add(first);
    tree->add(second);
    EXPECT_EQ(namesInOrder(*tree), (std::vector<std::string>{"1a", "1b"}));
    EXPECT_EQ(tree->countEqual(makeValue(1)), 2);

    // remove goes by compare: a key of its own removes a stored element.
    EXPECT_TRUE(tree->remove(makeValue(1, 7)));
    EXPECT_EQ(tree->getCount(), 1);

    // removeCurrent goes by identity.
    tree->add(first);
    // The final check counts on remove having taken first. Had it taken second, first would now be
    // in the tree twice, and one of the two would still be found after removeCurrent.
    std::unique_ptr<CmIterator> iterator(tree->newIterator());
    CmObject* stored = iterator->current();
    EXPECT_TRUE(tree->removeCurrent(iterator.get()));
    EXPECT_EQ(tree->getCount(), 1);
    EXPECT_FALSE(tree->containsInstance(stored));
}

TEST(CmBTree, AMovedUpItemStaysBesideTheChildThatSplit)
{
    // 1a, 1b, 1c compare equal; 0 and 0a as well.
    std::vector<IPtr<Value>> values{makeValue(0),    makeValue(1, 1), makeValue(1, 2),
                                    makeValue(1, 3), makeValue(2),    makeValue(0, 1)};
    auto tree = owned(new CmBTree(3));
    for (int32 i = 0; i < 5; ++i)
        tree->add(values[i]);
    // The first five make 1a 1c over 0, 1b and 2. Removing 0 merges its leaf with 1b and pulls 1a
    // down, giving 1c over 1a 1b and 2. Adding 0a splits the left leaf and sends 1a up again.
    // Comparison cannot place it against the equal 1c, so it has to go in at the position of the
    // split child, in front of 1c.
    EXPECT_TRUE(tree->remove(values[0]));
    tree->add(values[5]);

    EXPECT_EQ(shapeOf(*tree), "[1a 1c] / [0a] [1b] [2]");
    EXPECT_EQ(namesInOrder(*tree), (std::vector<std::string>{"0a", "1a", "1b", "1c", "2"}));
    EXPECT_EQ(tree->findEqual(makeValue(2)), values[4].get());
    for (int32 i = 0; i < 3; ++i)
        EXPECT_TRUE(tree->remove(makeValue(1))) << i;
    EXPECT_FALSE(tree->remove(makeValue(1)));
    EXPECT_EQ(namesInOrder(*tree), (std::vector<std::string>{"0a", "2"}));
}

TEST(CmBTree, IteratorWalksBothWaysAndAtFindsByPosition)
{
    auto values = CmTest::makeValues(20);
    auto tree = owned(new CmBTree(4));
    for (int32 i = 19; i >= 0; --i)
        tree->add(values[i]);
    std::vector<int32> backwards;
    std::unique_ptr<CmIterator> iterator(tree->newIterator());
    // previous returns the current element and then steps back, so the loop needs no step of its
    // own and ends in front of the first element.
    for (iterator->last(); !iterator->atEnd();)
        backwards.push_back(static_cast<Value*>(iterator->previous())->key);
    ASSERT_EQ(backwards.size(), 20u);
    for (int32 i = 0; i < 20; ++i)
        EXPECT_EQ(backwards[i], 19 - i);
    EXPECT_EQ(tree->at(7), values[7].get());
    EXPECT_TRUE(tree->removeAt(7));
    EXPECT_FALSE(tree->containsEqual(values[7]));
    // With 19 elements left, 18 is the last valid position.
    EXPECT_FALSE(tree->removeAt(19));
}

TEST(CmBTree, RandomChangesKeepEveryRule)
{
    // The fixed seed and the plain modulo give the same steps on every run. About two steps in
    // three add, and 3000 steps over 200 keys make equal elements common.
    std::mt19937 random(21);
    for (int32 order = 3; order <= 6; ++order)
    {
        auto tree = owned(new CmBTree(order));
        tree->setOwnership(CmContainer::kOwned);
        std::map<int32, int32> reference; // key -> how many
        for (int32 step = 0; step < 3000; ++step)
        {
            int32 key = static_cast<int32>(random() % 200);
            if (random() % 3 != 0)
            {
                ASSERT_TRUE(tree->add(new Value(key, static_cast<int32>(step % 26) + 1)));
                ++reference[key];
            }
            else
            {
                // operator[] enters a zero for a key that was not there, so the map also lists
                // absent keys; for these the checks below expect a count of 0 and no element
                // found.
                bool present = reference[key] > 0;
                ASSERT_EQ(tree->remove(makeValue(key)), present);
                if (present) --reference[key];
            }
        }
        // checkNode covers the shape but not the order of the keys. That is left to is_sorted,
        // which lets equal neighbours pass.
        if (tree->getRoot()) checkNode(*tree, tree->getRoot(), nullptr, 1);
        auto keys = CmTest::keysOf(*tree);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "order " << order;
        int32 total = 0;
        for (const auto& [key, count] : reference)
        {
            total += count;
            auto probe = makeValue(key);
            EXPECT_EQ(tree->countEqual(probe), count) << key;
            CmObject* found = tree->findEqual(probe);
            ASSERT_EQ(found != nullptr, count > 0) << key;
            if (found)
            {
                EXPECT_EQ(static_cast<Value*>(found)->key, key);
            }
        }
        EXPECT_EQ(tree->getCount(), total);
        for (CmObject* element : CmTest::elementsOf(*tree))
            EXPECT_TRUE(tree->containsInstance(element));
    }
}

TEST(CmBTree, CopiesKeepTheOrderAndCloneUnderFlagOne)
{
    auto tree = owned(new CmBTree(5));
    tree->setOwnership(CmContainer::kOwned);
    for (int32 key : {4, 2, 9})
        tree->add(new Value(key));
    auto copy = owned(tree->clone());
    EXPECT_EQ(copy->getOrder(), 5);
    EXPECT_EQ(CmTest::keysOf(*copy), (std::vector<int32>{2, 4, 9}));
    // Copying an owning tree clones its elements, so the first positions hold equal keys in
    // different objects.
    EXPECT_NE(copy->at(0), tree->at(0));

    CmBTree assigned(3);
    assigned = *tree;
    // Assignment replaces the order along with the elements: the tree made with 3 ends up with 5.
    EXPECT_EQ(assigned.getOrder(), 5);
    EXPECT_EQ(CmTest::keysOf(assigned), (std::vector<int32>{2, 4, 9}));
}

} // namespace
} // namespace Quelmarsh
