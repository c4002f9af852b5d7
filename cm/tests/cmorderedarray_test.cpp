/*
 * Checks that an ordered array stays sorted through adding, copying and removing, and which
 * element a lookup picks when several compare alike. The key of a test value decides its order and
 * the tag tells values with the same key apart. That lets the tests see arrival order, and the
 * difference between comparing 0 and being equal.
 */
#include "cm/cmarray.h"
#include "cm/cmorderedarray.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using CmTest::keysOf;
using CmTest::makeValue;
using CmTest::makeValues;
using Keys = std::vector<int32>;

TEST(CmOrderedArray, AddKeepsOrderWithEqualsInArrivalOrder)
{
    auto a = makeValue(1, 0);
    auto b = makeValue(2);
    auto c = makeValue(3);
    auto a2 = makeValue(1, 1);
    auto array = owned(new CmOrderedArray);
    for (CmObject* element : {b.get(), a.get(), c.get(), a2.get()})
        EXPECT_TRUE(array->add(element));
    EXPECT_EQ(CmTest::elementsOf(*array), (std::vector<CmObject*>{a.get(), a2.get(), b.get(), c.get()}));
    EXPECT_FALSE(array->add(nullptr));

    // Many values in scrambled order, with duplicates, come out sorted.
    auto many = owned(new CmOrderedArray);
    // Holds a reference to each value for as long as the array points to it.
    std::vector<IPtr<CmTest::Value>> keep;
    // 37 and 50 share no factor, so the keys run through all of 0 to 49 in mixed order (0, 37, 24,
    // 11 and so on), and 200 values give every key four times. The tag is the arrival number.
    for (int32 i = 0; i < 200; ++i)
        many->add(keep.emplace_back(makeValue((i * 37) % 50, i)));
    Keys keys = keysOf(*many);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (int32 i = 1; i < many->getCount(); ++i)
    {
        auto* before = static_cast<CmTest::Value*>(many->at(i - 1));
        auto* after = static_cast<CmTest::Value*>(many->at(i));
        // Within a run of one key the tags must rise. An insertion that put a newcomer in front of
        // its equals would pass the sorted check above and fail here.
        if (before->key == after->key)
        {
            EXPECT_LT(before->tag, after->tag);
        }
    }
}

TEST(CmOrderedArray, LookupFindsTheFirstOfARun)
{
    auto a = makeValue(1, 0);
    auto a2 = makeValue(1, 1);
    auto b = makeValue(2);
    auto array = owned(new CmOrderedArray);
    for (CmObject* element : {a.get(), a2.get(), b.get()})
        array->add(element);
    EXPECT_EQ(array->findEqual(a), a.get());
    // a2 itself stands at index 1, but the lookup goes by order and answers with the start of the
    // run for key 1.
    EXPECT_EQ(array->findIndex(a2), 0);
    EXPECT_EQ(array->findIndex(b), 2);
    EXPECT_EQ(array->findIndex(makeValue(5)), -1);
    EXPECT_EQ(array->findIndex(nullptr), -1);
    EXPECT_FALSE(array->containsEqual(makeValue(0)));
    EXPECT_EQ(owned(new CmOrderedArray)->findIndex(a), -1);
}

TEST(CmOrderedArray, TwoElementsMatchByEqualityMoreByOrder)
{
    auto first = makeValue(1, 0);
    auto second = makeValue(2, 0);
    auto third = makeValue(3, 0);
    // Compares 0 with the first element but is not equal to it.
    auto key = makeValue(1, 7);

    auto pair = owned(new CmOrderedArray);
    pair->add(first);
    pair->add(second);
    // With two elements the lookup asks for equality, and tag 7 differs from tag 0, so there is no
    // hit.
    EXPECT_EQ(pair->findEqual(key), nullptr);
    EXPECT_FALSE(pair->containsEqual(key));

    // From the third element on the lookup goes by order, where key 1 is enough to find first.
    pair->add(third);
    EXPECT_EQ(pair->findEqual(key), first.get());
    EXPECT_TRUE(pair->containsEqual(key));
    // Removal still wants an equal element behind the run's start.
    EXPECT_FALSE(pair->remove(key));
    EXPECT_EQ(pair->getCount(), 3);
}

TEST(CmOrderedArray, RemoveTakesAnEqualElementRemoveInstanceOnlyTheObject)
{
    auto k = makeValue(5, 0);
    auto twin = makeValue(5, 0);
    auto others = {makeValue(1), makeValue(9)};
    auto array = owned(new CmOrderedArray);
    // A shared array holds its own reference, so the count of 1 after the removal shows that this
    // reference was given back.
    array->setOwnership(CmContainer::kShared);
    array->add(twin);
    for (const auto& other : others)
        array->add(other);

    // k equals twin but is not in the array: removal by identity refuses it, and removal by
    // equality takes twin out instead.
    EXPECT_FALSE(array->removeInstance(k));
    EXPECT_TRUE(array->remove(k));
    EXPECT_EQ(twin->getRefCount(), 1);
    EXPECT_EQ(keysOf(*array), (Keys{1, 9}));

    array->add(k);
    array->add(twin);
    // k arrived first and stands in front of twin, so the removal has to pass over an equal
    // element to reach the right one.
    EXPECT_TRUE(array->removeInstance(twin));
    EXPECT_EQ(array->findEqual(twin), k.get());
    EXPECT_EQ(array->getCount(), 3);
}

TEST(CmOrderedArray, FixedFullArrayRefusesAndKeepsItsElements)
{
    auto values = makeValues(3);
    // A growth of 0 fixes the capacity at 2. The third add has to fail before it shifts any
    // element.
    auto array = owned(new CmOrderedArray(2, 0));
    EXPECT_TRUE(array->add(values[2]));
    EXPECT_TRUE(array->add(values[0]));
    EXPECT_FALSE(array->add(values[1]));
    EXPECT_EQ(keysOf(*array), (Keys{0, 2}));
}

TEST(CmOrderedArray, CopyFromAnyContainerSortsAndSortRestoresOrder)
{
    auto values = makeValues(4);
    auto unsorted = owned(new CmArray);
    for (int32 i : {2, 0, 3, 1})
        unsorted->add(values[i]);
    auto sorted = owned(new CmOrderedArray(*unsorted));
    EXPECT_EQ(keysOf(*sorted), (Keys{0, 1, 2, 3}));
    EXPECT_EQ(sorted->getGrowth(), 10);

    auto clone = owned(sorted->clone());
    EXPECT_EQ(keysOf(*clone), (Keys{0, 1, 2, 3}));

    std::unique_ptr<CmIterator> iterator(sorted->newIterator());
    iterator->last();
    EXPECT_EQ(sorted->indexOfCurrent(iterator.get()), 3);
    // The iterator stood on the last element. Once that is removed it has no position left, so
    // previous() returns null.
    EXPECT_TRUE(sorted->removeCurrent(iterator.get()));
    EXPECT_EQ(iterator->previous(), nullptr);
    EXPECT_TRUE(iterator->atEnd());
    // Keys 0, 1 and 2 remain, and shrinking to two places drops the one at the tail.
    EXPECT_TRUE(sorted->setCapacity(2));
    EXPECT_EQ(keysOf(*sorted), (Keys{0, 1}));
}

} // namespace
} // namespace Quelmarsh
