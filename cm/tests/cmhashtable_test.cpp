/*
 * Tests a hash table of buckets through the places where elements land, the order in which they
 * are visited and the settings that survive a copy. Integer keys fall into the bucket of their
 * remainder, so expected positions can be worked out by hand, and two installed hash functions
 * force the unusual cases. Where reference counts matter the table shares its elements: the test
 * holds one reference and the table a second.
 */
#include "cm/cmhashtable.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using CmTest::makeValue;
using CmTest::makeValues;
using Keys = std::vector<int32>;

// Sends everything to one bucket, which needs a table of at least ten.
int32 alwaysNine(const CmObject*, int32)
{
    return 9;
}

// With ten buckets this gives 13, beyond the last index 9.
int32 outOfRange(const CmObject*, int32 bucketCount)
{
    return bucketCount + 3;
}

TEST(CmHashTable, AutoGrowMultipliesByTenWhenTheLoadReachesTwo)
{
    auto values = makeValues(21);
    auto table = owned(new CmHashTable(10));
    table->setAutoGrow(true);
    for (int32 i = 0; i < 20; ++i)
        table->add(values[i]);
    // Twenty elements in ten buckets are a load of 2, but the table has not grown yet. The next
    // add finds that load and takes the size to 10 * 10 = 100.
    EXPECT_EQ(table->getSize(), 10);
    table->add(values[20]);
    EXPECT_EQ(table->getSize(), 100);
    EXPECT_EQ(table->getCount(), 21);
    for (const auto& value : values)
        EXPECT_EQ(table->findEqual(value), value.get());

    // Without setAutoGrow the same 21 elements stay in ten buckets.
    auto fixed = owned(new CmHashTable(10));
    for (const auto& value : values)
        fixed->add(value);
    EXPECT_EQ(fixed->getSize(), 10);
}

TEST(CmHashTable, RemoveTakesTheEqualElementAddedFirst)
{
    auto first = makeValue(4);
    auto second = makeValue(4);
    auto table = owned(new CmHashTable(10));
    table->setOwnership(CmContainer::kShared);
    table->add(first);
    table->add(second);
    EXPECT_EQ(table->countEqual(second), 2);
    // Removal goes by equality and both values have key 4, so passing second takes out first. The
    // counts confirm it: first is back to 1, while second still has the table's reference.
    EXPECT_TRUE(table->remove(second));
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 2);
    EXPECT_FALSE(table->containsInstance(first));
    EXPECT_TRUE(table->containsInstance(second));
    EXPECT_EQ(table->findEqual(first), second.get());
    EXPECT_FALSE(table->remove(makeValue(5)));
    EXPECT_FALSE(table->remove(nullptr));
    EXPECT_EQ(table->getCount(), 1);
}

TEST(CmHashTable, PositionsFollowIterationOrderAcrossBuckets)
{
    auto values = makeValues(25);
    auto table = owned(new CmHashTable(10));
    for (const auto& value : values)
        table->add(value);
    // Key k lies in bucket k % 10, in arrival order inside it.
    std::vector<CmObject*> order = CmTest::elementsOf(*table);
    Keys keys;
    for (CmObject* element : order)
        keys.push_back(static_cast<CmTest::Value*>(element)->key);
    EXPECT_EQ(keys, (Keys{0,  10, 20, 1,  11, 21, 2, 12, 22, 3,  13, 23, 4,
                          14, 24, 5,  15, 6,  16, 7, 17, 8,  18, 9,  19}));
    // Buckets 0 to 4 hold three elements each, so position 5 * 3 = 15 is the first of bucket 5,
    // which is key 5.
    EXPECT_EQ(table->at(15), order[15]);
    EXPECT_EQ(table->indexOf(values[5]), 15);
    EXPECT_EQ(table->at(25), nullptr);

    std::unique_ptr<CmIterator> iterator(table->newIterator());
    // previous returns the element it leaves, so starting on the last one collects the exact
    // reverse.
    iterator->last();
    std::vector<CmObject*> backwards;
    while (!iterator->atEnd())
        backwards.push_back(iterator->previous());
    EXPECT_EQ(backwards, std::vector<CmObject*>(order.rbegin(), order.rend()));

    EXPECT_TRUE(table->removeAt(15));
    EXPECT_FALSE(table->containsInstance(values[5]));
    // The backward walk left the iterator at its end, so it is set to the start again. One step
    // leads from key 0 to key 10, the second element of bucket 0.
    iterator->first();
    iterator->next();
    EXPECT_TRUE(table->removeCurrent(iterator.get()));
    EXPECT_FALSE(table->containsInstance(values[10]));
    EXPECT_EQ(table->getCount(), 23);
}

TEST(CmHashTable, InstalledHashFunctionDecidesPlacement)
{
    auto values = makeValues(3);
    auto table = owned(new CmHashTable(10));
    table->setHashFunction(&alwaysNine);
    for (const auto& value : values)
        table->add(value);
    EXPECT_EQ(table->getBuckets()[9].count, 3);
    std::unique_ptr<CmIterator> iterator(table->newIterator());
    // Buckets 0 to 8 are empty, and a new iterator must pass over them to the first element.
    EXPECT_EQ(iterator->current(), values[0].get());
    EXPECT_EQ(table->findEqual(makeValue(2)), values[2].get());

    auto empty = owned(new CmHashTable(10));
    std::unique_ptr<CmIterator> none(empty->newIterator());
    EXPECT_TRUE(none->atEnd());
    // An empty table has no last element, so the iterator stays at its end.
    none->last();
    EXPECT_TRUE(none->atEnd());

    // A hash that leaves the range is folded back into it.
    auto folded = owned(new CmHashTable(10));
    folded->setHashFunction(&outOfRange);
    EXPECT_TRUE(folded->add(values[0]));
    // 13 folds back to 13 - 10 = 3, and the lookup must fold in the same way to find the element.
    EXPECT_EQ(folded->getBuckets()[3].count, 1);
    EXPECT_EQ(folded->findEqual(values[0]), values[0].get());
}

TEST(CmHashTable, RehashMovesElementsWithoutTouchingTheirCounts)
{
    auto values = makeValues(6);
    auto table = owned(new CmHashTable(2));
    table->setOwnership(CmContainer::kShared);
    for (const auto& value : values)
        table->add(value);
    table->rehash(7);
    EXPECT_EQ(table->getSize(), 7);
    EXPECT_EQ(table->getCount(), 6);
    for (const auto& value : values)
    {
        // One reference is the vector's and one the table's; the move to new buckets may neither
        // add nor drop any.
        EXPECT_EQ(value->getRefCount(), 2);
        EXPECT_TRUE(table->containsInstance(value));
    }
    // A request for no buckets still leaves one, and all six elements move into it.
    table->rehash(0);
    EXPECT_EQ(table->getSize(), 1);
    EXPECT_EQ(table->getBuckets()[0].count, 6);
    table->removeAll();
    EXPECT_EQ(table->getCount(), 0);
    // removeAll gives up the elements and their references but keeps the bucket.
    EXPECT_EQ(table->getSize(), 1);
    EXPECT_EQ(values[0]->getRefCount(), 1);
}

TEST(CmHashTable, CopiesKeepOrDropTheSettingsTheyShould)
{
    auto values = makeValues(3);
    auto table = owned(new CmHashTable(50));
    table->setAutoGrow(true);
    table->setHashFunction(&alwaysNine);
    for (const auto& value : values)
        table->add(value);

    // A clone keeps the growth setting, the size and the hash function; three elements in bucket 9
    // prove the last.
    auto clone = owned(table->clone());
    EXPECT_TRUE(clone->getAutoGrow());
    EXPECT_EQ(clone->getSize(), 50);
    EXPECT_EQ(clone->getBuckets()[9].count, 3);

    // The target starts with another size and an element of its own, so the checks show that both
    // are replaced. Unlike the clone, it does not take over the growth setting.
    auto assigned = owned(new CmHashTable(5));
    assigned->add(values[0]);
    *assigned = *table;
    EXPECT_FALSE(assigned->getAutoGrow());
    EXPECT_EQ(assigned->getSize(), 50);
    EXPECT_EQ(assigned->getCount(), 3);
    EXPECT_EQ(assigned->getBuckets()[9].count, 3);

    // The cast picks the constructor for general containers, which sizes the table by the three
    // elements and not by the 50 buckets.
    auto fromContainer = owned(new CmHashTable(static_cast<const CmContainer&>(*table)));
    EXPECT_EQ(fromContainer->getSize(), 3);
    EXPECT_FALSE(fromContainer->getAutoGrow());

    // A table made without buckets still takes elements.
    auto bare = owned(new CmHashTable(0));
    // This lookup comes before the first add, when there is nothing to find; after the add the
    // size is 1, although 0 was asked for.
    EXPECT_EQ(bare->findEqual(values[0]), nullptr);
    EXPECT_TRUE(bare->add(values[0]));
    EXPECT_EQ(bare->getSize(), 1);
}

} // namespace
} // namespace Quelmarsh
