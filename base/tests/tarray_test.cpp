/*
 * Pins down the growable array, its sorted variant and their iterator: how capacity grows, what
 * happens at bad positions, and where equal elements go. Elements go in through add or insertAt,
 * and contents copies them out so that whole arrays can be compared. Several cases pass an element
 * of the array back into it, which works only if the value is copied before storage moves.
 */
#include "base/tarray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Reads through total and at, so it shows the elements in use and not the spare capacity.
template <class T>
std::vector<T> contents(TArrayBase<T>& array)
{
    std::vector<T> out;
    for (int32 i = 0; i < array.total(); ++i)
        out.push_back(array.at(i));
    return out;
}

TEST(TArray, GrowthSteps)
{
    struct Case
    {
        int32 step;
        std::vector<int32> capacities; // after adding 1, 11, 21, 31 elements
    } cases[] = {
        {10, {10, 20, 30, 40}},
        {-1, {10, 20, 40, 40}},
        {5, {5, 15, 25, 35}},
    };
    for (const Case& c : cases)
    {
        TArray<int> array(c.step);
        EXPECT_EQ(0, array.allocSize());
        std::vector<int32> seen;
        for (int i = 1; i <= 31; ++i)
        {
            ASSERT_TRUE(array.add(i));
            // Samples at 1, 11, 21 and 31 elements. Step 10 adds ten each time; step -1 doubles
            // from 10, so the 21st element brings 40 and the 31st still fits; step 5 has grown to
            // 15 by the 11th.
            if (i % 10 == 1) seen.push_back(array.allocSize());
        }
        EXPECT_EQ(c.capacities, seen) << "step " << c.step;
    }
}

TEST(TArray, StepZeroCannotGrow)
{
    TArray<int> array(0);
    // Even the first element needs storage, and a step of 0 permits none.
    EXPECT_FALSE(array.add(1));
    EXPECT_EQ(0, array.total());
}

TEST(TArray, InsertsACopyOfItsOwnElement)
{
    // A full array grows and frees the slot the element is read from.
    TArray<std::string> names;
    // Forty characters are too long for the usual in-object string buffer, so the text sits on the
    // heap and reading a destroyed element would be likely to show.
    for (int i = 0; i < 10; ++i)
        names.add(std::string(40, static_cast<char>('a' + i)));
    ASSERT_EQ(10, names.allocSize());
    ASSERT_TRUE(names.add(names.at(0)));
    EXPECT_EQ(std::string(40, 'a'), names.at(10));

    // Moving the later elements up overwrites the slot the element is read from.
    TArray<int> numbers;
    for (int n : {1, 2, 3})
        numbers.add(n);
    // Reading the source after the shift would find 1 in slot 1 and give {1, 1, 2, 3}; the copy
    // taken first gives 2 in front.
    ASSERT_TRUE(numbers.insertAt(0, numbers.at(1)));
    EXPECT_EQ((std::vector<int>{2, 1, 2, 3}), contents(numbers));
}

TEST(TArray, PositionsOutOfRangeNeverFault)
{
    TArray<int*> array;
    int a = 1, b = 2;
    EXPECT_TRUE(array.insertAt(0, &a));
    EXPECT_TRUE(array.insertAt(1, &b)); // at the count: appends
    // The count is 2, so position 3 would leave a gap and is refused.
    EXPECT_FALSE(array.insertAt(3, &a));
    EXPECT_FALSE(array.insertAt(-1, &a));
    EXPECT_EQ(nullptr, array.at(-1));
    EXPECT_EQ(nullptr, array.at(2));

    EXPECT_TRUE(array.removeAt(0));
    EXPECT_EQ(&b, array.at(0));
    EXPECT_EQ(1, array.total());
    EXPECT_FALSE(array.removeAt(1));
}

TEST(TArray, SearchRemoveAndCount)
{
    TArray<int> array;
    for (int v : {4, 7, 4, 9})
        array.add(v);
    EXPECT_EQ(0, array.indexOf(4));
    EXPECT_EQ(-1, array.indexOf(5));
    EXPECT_EQ(2, array.occurrences(4));
    EXPECT_TRUE(array.contains(9));
    EXPECT_TRUE(array.remove(4));
    EXPECT_EQ((std::vector<int>{7, 4, 9}), contents(array));
    EXPECT_FALSE(array.remove(5));
    array.removeAll();
    EXPECT_TRUE(array.isEmpty());
    // removeAll drops the elements but keeps the storage for reuse, unlike a new instance, which
    // starts with none.
    EXPECT_EQ(10, array.allocSize());

    std::unique_ptr<TContainer<int>> fresh(array.newInstance());
    EXPECT_TRUE(fresh->isEmpty());
    EXPECT_EQ(0, fresh->allocSize());
}

TEST(TOrderedArray, EqualElementsKeepTheirOrder)
{
    TOrderedArray<int> array;
    for (int v : {5, 1, 3, 3})
        array.add(v);
    EXPECT_EQ((std::vector<int>{1, 3, 3, 5}), contents(array));
    // A new element goes behind its equals: after {1, 3, 3, 5} the place for 3 is position 3,
    // while indexOf gives the first equal, position 1.
    EXPECT_EQ(3, array.insertIndex(3));
    EXPECT_EQ(1, array.indexOf(3));
    EXPECT_EQ(-1, array.indexOf(4));
    array.add(3);
    EXPECT_EQ((std::vector<int>{1, 3, 3, 3, 5}), contents(array));
}

// Ordered by key only; equality also by tag, so positions show which element is where.
struct Keyed
{
    int key = 0;
    char tag = 0;
    // Looks at key alone, so {2, 0} equals both {2, 'a'} and {2, 'b'}, and the tag then tells
    // which one was found.
    bool operator==(const Keyed& other) const { return key == other.key; }
    bool operator<(const Keyed& other) const { return key < other.key; }
};

TEST(TOrderedArray, IndexOfFindsTheLowestEqualPositionInSmallAndLargeArrays)
{
    // Runs with 3 and with 9 elements, to cover a short and a longer search. The extra keys start
    // at 10 and sort behind the others, so the expected positions are the same in both rounds.
    for (int extra : {0, 6})
    {
        TOrderedArray<Keyed> array;
        for (int i = 0; i < extra; ++i)
            array.add({10 + i, 'x'});
        array.add({2, 'a'});
        array.add({2, 'b'});
        array.add({1, 'c'});
        EXPECT_EQ(1, array.indexOf({2, 0})) << extra;
        EXPECT_EQ('a', array.lookup({2, 0}).tag) << extra;
        EXPECT_EQ(-1, array.indexOf({3, 0})) << extra;
    }
}

TEST(TArrayIterator, WalksBothWays)
{
    TArray<int> empty;
    std::unique_ptr<TIterator<int>> none(empty.newIterator());
    EXPECT_TRUE(none->done());
    EXPECT_EQ(0, none->next());

    TArray<int> array;
    for (int v : {1, 2, 3})
        array.add(v);
    std::unique_ptr<TIterator<int>> it(array.newIterator());
    std::vector<int> forward;
    while (!it->done())
        forward.push_back(it->next());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), forward);
    // Past the end next answers a zero value, which could also be an element; done is what tells
    // them apart.
    EXPECT_EQ(0, it->next());

    it->last();
    std::vector<int> backward;
    while (!it->done())
        backward.push_back(it->previous());
    EXPECT_EQ((std::vector<int>{3, 2, 1}), backward);

    // The backward walk has left the iterator done, so it must be placed again. value reads
    // without moving, so *it is still 1 when it is removed.
    it->first();
    EXPECT_EQ(1, it->value());
    EXPECT_TRUE(array.remove(*it));
    EXPECT_EQ((std::vector<int>{2, 3}), contents(array));
}

} // namespace
} // namespace Quelmarsh
