/*
 * Checks the plain array: how its capacity grows, where sorted insertion puts equal elements,
 * which calls are refused and when references are released. Elements are test values with a key
 * and a tag; comparison looks at the key, so the tag or the pointer tells equal elements apart.
 * Contents are mostly read back as a list of keys in index order. Two tests switch the array to
 * shared ownership to watch the reference counts.
 */
#include "cm/cmarray.h"
#include "cm/cmlinkedlist.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using CmTest::keysOf;
using CmTest::makeValue;
using CmTest::makeValues;
using CmTest::Value;
using Keys = std::vector<int32>;

TEST(CmArray, DoublingGrowthStartsAtTenSlots)
{
    // A growth of -1 doubles the capacity, starting with 10 slots for the first element.
    // capacities[i] is the capacity after i + 1 adds, so the jumps show at index 10 (11th add, 20
    // slots) and index 20 (21st add, 40 slots).
    auto array = owned(new CmArray(0, -1));
    auto values = makeValues(21);
    EXPECT_EQ(array->getSize(), 0);
    std::vector<int32> capacities;
    for (int32 i = 0; i < 21; ++i)
    {
        ASSERT_TRUE(array->add(values[i]));
        capacities.push_back(array->getSize());
    }
    EXPECT_EQ(capacities[0], 10);
    EXPECT_EQ(capacities[9], 10);
    EXPECT_EQ(capacities[10], 20);
    EXPECT_EQ(capacities[19], 20);
    EXPECT_EQ(capacities[20], 40);
    EXPECT_EQ(array->getCount(), 21);

    // A positive growth is a fixed step: the sixth add finds five slots full and gets five more.
    auto stepped = owned(new CmArray(5, 5));
    for (int32 i = 0; i < 6; ++i)
        stepped->add(values[i]);
    EXPECT_EQ(stepped->getSize(), 10);
}

TEST(CmArray, FixedArrayRefusesWhenFullAndInsertAtChecksItsBounds)
{
    auto values = makeValues(4);
    // With growth 0, neither add nor insertAt enlarges the array, and the refused insertion at 0
    // must not shift what is held.
    auto fixed = owned(new CmArray(2, 0));
    EXPECT_TRUE(fixed->add(values[0]));
    EXPECT_TRUE(fixed->add(values[1]));
    EXPECT_FALSE(fixed->add(values[2]));
    EXPECT_FALSE(fixed->insertAt(0, values[2]));
    EXPECT_EQ(keysOf(*fixed), (Keys{0, 1}));
    EXPECT_EQ(fixed->getSize(), 2);

    auto array = owned(new CmArray);
    EXPECT_FALSE(array->add(nullptr));
    EXPECT_TRUE(array->insertAt(0, values[1]));
    EXPECT_TRUE(array->insertAt(0, values[0]));
    // An index equal to the count appends, so 3 goes behind 0 and 1. With three elements held,
    // index 4 would leave a gap and is refused, while 2 can still go in at index 2, before 3.
    EXPECT_TRUE(array->insertAt(2, values[3]));
    EXPECT_FALSE(array->insertAt(4, values[2]));
    EXPECT_FALSE(array->insertAt(-1, values[2]));
    EXPECT_TRUE(array->insertAt(2, values[2]));
    EXPECT_EQ(keysOf(*array), (Keys{0, 1, 2, 3}));
}

TEST(CmArray, AddSortedPutsEqualsOfTheFirstInFrontUnlessTheyReachTheLast)
{
    auto a = makeValue(1, 0);
    auto c = makeValue(3, 0);
    auto array = owned(new CmArray);
    array->add(a);
    array->add(c);
    auto equalToA = makeValue(1, 1);
    auto equalToC = makeValue(3, 1);
    auto between = makeValue(2);
    // The new 1 lands in front of the equal first element, the new 3 behind the equal last one,
    // and 2 between them at index 2. Pointers are compared because the keys alone could not show
    // this.
    EXPECT_TRUE(array->addSorted(equalToA));
    EXPECT_TRUE(array->addSorted(equalToC));
    EXPECT_TRUE(array->addSorted(between));
    EXPECT_EQ(array->at(0), equalToA.get());
    EXPECT_EQ(array->at(1), a.get());
    EXPECT_EQ(array->at(2), between.get());
    EXPECT_EQ(array->at(3), c.get());
    EXPECT_EQ(array->at(4), equalToC.get());
    EXPECT_FALSE(array->addSorted(nullptr));

    // Into one element or a run of equals, an equal element goes last.
    auto single = owned(new CmArray);
    auto runs = {makeValue(5, 0), makeValue(5, 1), makeValue(5, 2)};
    for (const auto& value : runs)
        single->addSorted(value);
    int32 tag = 0;
    for (CmObject* element : CmTest::elementsOf(*single))
        EXPECT_EQ(static_cast<Value*>(element)->tag, tag++);
}

TEST(CmArray, FindInsertPositionFollowsTheOrder)
{
    auto array = owned(new CmArray);
    auto values = {makeValue(10), makeValue(20), makeValue(20), makeValue(30), makeValue(40)};
    for (const auto& value : values)
        array->add(value);
    // The array is 10, 20, 20, 30, 40, and hi = -1 stands for a range up to the last element. 20
    // goes behind both its equals at 3, even in the range 1..4 that starts on a 20, while 10 goes
    // in front of the first element at 0. A probe below the range gives lo (10 from index 1 on
    // gives 1), one above it hi + 1 (35 in 2..3 gives 4).
    struct Case
    {
        int32 key, lo, hi, position;
    } cases[] = {
        {5, 0, -1, 0},  {10, 0, -1, 0}, {15, 0, -1, 1}, {20, 0, -1, 3}, {25, 0, -1, 3},
        {40, 0, -1, 5}, {45, 0, -1, 5}, {10, 1, -1, 1}, {35, 2, 3, 4},  {20, 1, 4, 3},
    };
    for (const Case& c : cases)
    {
        auto probe = makeValue(c.key);
        EXPECT_EQ(array->findInsertPosition(probe, c.lo, c.hi), c.position)
            << c.key << " in " << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(array->findInsertPosition(nullptr, 0, -1), -1);
    auto empty = owned(new CmArray);
    EXPECT_EQ(empty->findInsertPosition(values.begin()->get(), 0, -1), 0);
}

TEST(CmArray, AddAllSortedMergesAppendsOrPrepends)
{
    struct Case
    {
        // Both inputs are in ascending order. In the second case the first incoming 3 equals the
        // last held key, so everything fits behind; in the third the last incoming 5 equals the
        // first held key, so everything fits in front. The fourth has to interleave.
        Keys held, incoming, merged;
    } cases[] = {
        {{}, {1, 2}, {1, 2}},
        {{1, 3}, {3, 4}, {1, 3, 3, 4}},
        {{5, 6}, {1, 5}, {1, 5, 5, 6}},
        {{2, 4, 6, 8}, {1, 3, 4, 7, 9}, {1, 2, 3, 4, 4, 6, 7, 8, 9}},
        {{2, 4, 6}, {3, 5}, {2, 3, 4, 5, 6}},
        {{1, 2}, {}, {1, 2}},
    };
    for (const Case& c : cases)
    {
        // A fixed array shows that the capacity is made exactly large enough.
        auto array = owned(new CmArray(static_cast<int32>(c.held.size()), 0));
        auto source = owned(new CmArray);
        std::vector<IPtr<Value>> keep;
        for (int32 key : c.held)
            array->add(keep.emplace_back(makeValue(key)));
        for (int32 key : c.incoming)
            source->add(keep.emplace_back(makeValue(key)));
        EXPECT_TRUE(array->addAllSorted(*source));
        EXPECT_EQ(keysOf(*array), c.merged);
        EXPECT_EQ(array->getSize(), static_cast<int32>(c.merged.size()));
    }
}

TEST(CmArray, AddAllSortedPutsEqualIncomingElementsBehindHeldOnes)
{
    auto held = makeValue(5, 0);
    auto incoming = makeValue(5, 1);
    auto array = owned(new CmArray);
    auto source = owned(new CmArray);
    // With 1 and 9 around the held 5, the incoming 5 fits neither in front nor at the end, which
    // calls for a real merge.
    auto low = makeValue(1);
    auto high = makeValue(9);
    array->add(low);
    array->add(held);
    array->add(high);
    source->add(incoming);
    array->addAllSorted(*source);
    EXPECT_EQ(array->at(1), held.get());
    EXPECT_EQ(array->at(2), incoming.get());
}

TEST(CmArray, SetCapacityReleasesWhatNoLongerFits)
{
    auto values = makeValues(3);
    auto array = owned(new CmArray);
    array->setOwnership(CmContainer::kShared);
    for (const auto& value : values)
        array->add(value);
    EXPECT_TRUE(array->setCapacity(1));
    EXPECT_EQ(array->getSize(), 1);
    EXPECT_EQ(keysOf(*array), (Keys{0}));
    // One reference belongs to values and one to the shared array, so 2 means still held and 1
    // means let go.
    EXPECT_EQ(values[0]->getRefCount(), 2);
    EXPECT_EQ(values[1]->getRefCount(), 1);
    EXPECT_EQ(values[2]->getRefCount(), 1);

    EXPECT_TRUE(array->setCapacity(0));
    EXPECT_EQ(array->getSize(), 0);
    EXPECT_TRUE(array->isEmpty());
    EXPECT_EQ(values[0]->getRefCount(), 1);
    EXPECT_FALSE(array->setCapacity(-1));
}

TEST(CmArray, IteratorStepsOffBothEndsAndSkipsByIndex)
{
    auto values = makeValues(3);
    auto array = owned(new CmArray);
    for (const auto& value : values)
        array->add(value);
    std::unique_ptr<CmIterator> iterator(array->newIterator());
    // next and previous return the element they leave and then step. previous on the first element
    // therefore answers that element and ends off the array, from where next does not get back in.
    EXPECT_EQ(iterator->previous(), values[0].get());
    EXPECT_TRUE(iterator->atEnd());
    EXPECT_EQ(iterator->next(), nullptr);
    EXPECT_EQ(iterator->current(), nullptr);

    iterator->first();
    // Unlike next, the skips return the element they arrive at: from index 0 two forward is 2,
    // then one back is 1, and five forward runs off the end.
    EXPECT_EQ(iterator->skipForward(2), values[2].get());
    EXPECT_EQ(iterator->skipBackward(1), values[1].get());
    EXPECT_EQ(iterator->skipForward(5), nullptr);
    iterator->last();
    EXPECT_EQ(iterator->next(), values[2].get());
    EXPECT_TRUE(iterator->atEnd());

    // After removing the current element the iterator stands on the one that followed.
    iterator->first();
    iterator->next();
    EXPECT_TRUE(array->removeCurrent(iterator.get()));
    EXPECT_EQ(iterator->current(), values[2].get());
}

TEST(CmArray, RemoveIsByIdentityWhileLookupsAreByEquality)
{
    auto one = makeValue(1);
    auto two = makeValue(2);
    auto twin = makeValue(1);
    auto array = owned(new CmArray);
    array->add(one);
    array->add(two);
    EXPECT_FALSE(array->remove(twin));
    EXPECT_EQ(array->findEqual(twin), one.get());
    EXPECT_TRUE(array->containsEqual(twin));
    EXPECT_FALSE(array->containsInstance(twin));
    EXPECT_EQ(array->indexOfEqual(two), 1);
    EXPECT_EQ(array->indexOf(two), 1);
    EXPECT_EQ(array->indexOfInstance(twin), -1);
    EXPECT_EQ(array->countEqual(twin), 1);
    // This gives one, twin, two. Removing one later moves twin to index 0 and leaves two elements,
    // so index 2 is then out of range.
    EXPECT_TRUE(array->insertBeforeEqual(two, twin));
    EXPECT_EQ(array->indexOfInstance(twin), 1);
    EXPECT_FALSE(array->insertBeforeEqual(makeValue(7), twin));
    EXPECT_TRUE(array->remove(one));
    EXPECT_EQ(array->at(0), twin.get());
    EXPECT_FALSE(array->removeAt(2));
    EXPECT_EQ(array->at(-1), nullptr);
    EXPECT_EQ(array->at(2), nullptr);
    EXPECT_EQ(array->findEqual(nullptr), nullptr);
    EXPECT_EQ(array->indexOfEqual(nullptr), -1);
}

TEST(CmArray, SortSwapAndReplace)
{
    auto values = makeValues(5);
    auto array = owned(new CmArray);
    array->setOwnership(CmContainer::kShared);
    for (int32 i : {3, 0, 4, 1, 2})
        array->add(values[i]);
    array->sort();
    EXPECT_EQ(keysOf(*array), (Keys{0, 1, 2, 3, 4}));
    EXPECT_TRUE(array->swap(0, 4));
    EXPECT_TRUE(array->swap(2, 2));
    EXPECT_FALSE(array->swap(0, 5));
    EXPECT_EQ(keysOf(*array), (Keys{4, 1, 2, 3, 0}));

    auto fresh = makeValue(9);
    EXPECT_TRUE(array->replaceAt(1, fresh));
    EXPECT_FALSE(array->replaceAt(5, fresh));
    EXPECT_FALSE(array->replaceAt(0, nullptr));
    // The replaced values[1] is let go and fresh is taken on. values[4] stands at index 0 after
    // the swap, and its count of 2 shows that the refused null replacement did not release it.
    EXPECT_EQ(fresh->getRefCount(), 2);
    EXPECT_EQ(values[1]->getRefCount(), 1);
    EXPECT_EQ(values[4]->getRefCount(), 2);
}

TEST(CmArray, AppendAllMakesRoomOnceAndAssignmentStartsOver)
{
    auto values = makeValues(3);
    auto list = owned(new CmLinkedList);
    for (const auto& value : values)
        list->add(value);
    auto fixed = owned(new CmArray(1, 0));
    fixed->add(values[0]);
    // Growth 0 does not stop appendAll from making room: one held and three appended elements give
    // exactly 4 slots.
    EXPECT_TRUE(fixed->appendAll(*list));
    EXPECT_EQ(fixed->getSize(), 4);
    EXPECT_EQ(keysOf(*fixed), (Keys{0, 0, 1, 2}));

    auto copy = owned(new CmArray(*list));
    EXPECT_EQ(copy->getGrowth(), 10);
    EXPECT_EQ(copy->getSize(), 3);

    // Assignment drops the held element and takes over the growth as well, here from 3 to 0.
    // Assigning the array to itself must not empty it before copying.
    auto target = owned(new CmArray(2, 3));
    target->add(values[2]);
    *target = *fixed;
    EXPECT_EQ(keysOf(*target), (Keys{0, 0, 1, 2}));
    EXPECT_EQ(target->getGrowth(), 0);
    EXPECT_EQ(target->getSize(), 4);
    *target = *target;
    EXPECT_EQ(target->getCount(), 4);
}

} // namespace
} // namespace Quelmarsh
