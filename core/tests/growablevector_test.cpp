/*
 * Exercises the growable vector through an allocator that logs the size of each successful request
 * and can be told to fail. The tests compare contents by copying them into a std::vector, and
 * judge growth by the logged byte sizes and the reported capacity. Elements are eight bytes wide,
 * so a capacity of four shows up as 32. The allocator's state is static and outlives a test, which
 * is why the fixture resets it.
 */
#include "core/structures/growablevector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Records every allocation size and refuses allocations while `failing` is set.
struct RecordingAllocator
{
    // Static because the vector is given the allocator as a type and has no instance to ask. The
    // log uses the standard allocator, so adding to it does not record itself.
    static inline std::vector<std::size_t> sizes;
    static inline bool failing = false;

    static void* allocate(std::size_t bytes)
    {
        // Refused before the size is logged, so the log lists only requests that went on to
        // malloc.
        if (failing) return nullptr;
        sizes.push_back(bytes);
        return std::malloc(bytes);
    }
    static void deallocate(void* block) { std::free(block); }
};

using Vector = Structures::vector<std::uint64_t, RecordingAllocator>;

class GrowableVector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log must start empty, since the tests compare it as a whole with the sizes they
        // expect.
        RecordingAllocator::sizes.clear();
        RecordingAllocator::failing = false;
    }
    // Switches failure off even when a test ends early, so that no later user of this allocator
    // inherits it.
    void TearDown() override { RecordingAllocator::failing = false; }
};

std::vector<std::uint64_t> elements(const Vector& v)
{
    return {v.begin(), v.end()};
}

TEST_F(GrowableVector, AppendingDoublesFromFourElements)
{
    Vector v;
    // An empty vector owns no block; the first append makes the first allocation.
    EXPECT_EQ(nullptr, v.data());
    std::vector<std::size_t> capacities;
    for (std::uint64_t i = 1; i <= 9; ++i)
    {
        ASSERT_TRUE(v.pushBack(i));
        capacities.push_back(v.capacityInBytes());
    }
    // Growth happens on appends 1, 5 and 9, giving room for 4, 8 and 16 elements. The other
    // appends leave the capacity alone, hence just three logged sizes.
    EXPECT_EQ((std::vector<std::size_t>{32, 32, 32, 32, 64, 64, 64, 64, 128}), capacities);
    EXPECT_EQ((std::vector<std::size_t>{32, 64, 128}), RecordingAllocator::sizes);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}), elements(v));
}

TEST_F(GrowableVector, ReserveAllocatesExactlyThenPolicyTakesOver)
{
    Vector v;
    ASSERT_TRUE(v.reserve(3));
    // Three elements of eight bytes, with no rounding up to the minimum of four that appending
    // uses.
    EXPECT_EQ((std::vector<std::size_t>{24}), RecordingAllocator::sizes);
    ASSERT_TRUE(v.reserve(2)); // already large enough
    for (std::uint64_t i = 0; i < 4; ++i)
        ASSERT_TRUE(v.pushBack(i));
    // The fourth append finds the three places full and doubles them to six, or 48 bytes. The
    // smaller reserve left no trace in the log.
    EXPECT_EQ((std::vector<std::size_t>{24, 48}), RecordingAllocator::sizes);
    EXPECT_EQ(6u, v.capacityCount());

    // One argument sets the capacity and leaves the vector empty, whereas the two-argument form
    // used in the next test sets a count and a fill value.
    Vector sized(5);
    EXPECT_EQ(40u, sized.capacityInBytes());
    EXPECT_EQ(0u, sized.count());
}

TEST_F(GrowableVector, ShrinkingResizeKeepsCapacityFreeStorageReleasesIt)
{
    Vector v(3, 7);
    EXPECT_EQ((std::vector<std::uint64_t>{7, 7, 7}), elements(v));
    // Without a fill value the new elements are zero.
    ASSERT_TRUE(v.resize(6));
    EXPECT_EQ((std::vector<std::uint64_t>{7, 7, 7, 0, 0, 0}), elements(v));
    const std::size_t capacity = v.capacityInBytes();
    ASSERT_TRUE(v.resize(1));
    EXPECT_EQ(capacity, v.capacityInBytes());
    // Growing back within the kept block must write the fill value over the old contents: only the
    // first 7 survived the shrink, so the rest become 9.
    ASSERT_TRUE(v.resize(3, 9));
    EXPECT_EQ((std::vector<std::uint64_t>{7, 9, 9}), elements(v));
    // clear drops the elements but keeps the block for reuse; only freeStorage gives it back.
    v.clear();
    EXPECT_EQ(capacity, v.capacityInBytes());
    v.freeStorage();
    EXPECT_EQ(nullptr, v.data());
    EXPECT_EQ(0u, v.capacityInBytes());
    EXPECT_TRUE(v.isEmpty());
}

TEST_F(GrowableVector, InsertAndErase)
{
    Vector v;
    for (std::uint64_t i : {1, 2, 3, 4})
        v.pushBack(i);
    // Inserting at the end of a full vector grows it; the element lands last.
    std::uint64_t* last = v.insert(v.end(), 5);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(5u, *last);
    EXPECT_EQ(64u, v.capacityInBytes());
    // An element of the vector itself is a valid value even when growth moves the block.
    EXPECT_EQ(1u, *v.insert(std::size_t(0), v[0]));
    EXPECT_EQ(9u, *v.insert(2, 9));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 1, 9, 2, 3, 4, 5}), elements(v));
    // An index past the end is refused with null and changes nothing, as the contents checked
    // further down confirm.
    EXPECT_EQ(nullptr, v.insert(100, 1));

    // Erasing returns the place of the element that moved into the gap: here the 9 goes and the 2
    // takes its position.
    EXPECT_EQ(2u, *v.erase(v.begin() + 2));
    EXPECT_EQ(4u, *v.eraseAt(3));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 1, 2, 4, 5}), elements(v));
    // The range is half open, so positions 1 and 2 go and position 3 stays.
    v.eraseRange(v.begin() + 1, v.begin() + 3);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 4, 5}), elements(v));
    v.popBack();
    EXPECT_EQ((std::vector<std::uint64_t>{1, 4}), elements(v));
}

TEST_F(GrowableVector, RemoveValueTakesOnlyTheFirst)
{
    Vector v;
    for (std::uint64_t i : {3, 8, 3})
        v.pushBack(i);
    EXPECT_TRUE(v.removeValue(3));
    EXPECT_EQ((std::vector<std::uint64_t>{8, 3}), elements(v));
    EXPECT_FALSE(v.removeValue(42));
}

TEST_F(GrowableVector, ReverseAndEquals)
{
    EXPECT_TRUE(Vector().equals(Vector()));
    Vector v;
    for (std::uint64_t i : {1, 2, 3})
        v.pushBack(i);
    Vector copy(v);
    EXPECT_TRUE(copy.equals(v));
    copy.reverse();
    EXPECT_EQ((std::vector<std::uint64_t>{3, 2, 1}), elements(copy));
    EXPECT_FALSE(copy.equals(v));
    copy.popBack();
    EXPECT_FALSE(copy.equals(v));
}

TEST_F(GrowableVector, CopyKeepsLargeEnoughBlockMoveTakesIt)
{
    Vector source;
    for (std::uint64_t i : {1, 2, 3, 4, 5})
        source.pushBack(i);
    // Ten places are more than the five elements need, so copy assignment can reuse the block. The
    // address and the 80 bytes both staying the same show that it did.
    Vector target(10);
    const std::uint64_t* block = target.data();
    target = source;
    EXPECT_EQ(block, target.data());
    EXPECT_EQ(80u, target.capacityInBytes());
    EXPECT_TRUE(target.equals(source));

    Vector moved(std::move(source));
    // Moving hands over the block itself and leaves the source with neither storage nor capacity.
    EXPECT_EQ(nullptr, source.data());
    EXPECT_EQ(0u, source.capacityInBytes());
    EXPECT_EQ(5u, moved.count());
    target = std::move(moved);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 3, 4, 5}), elements(target));
}

TEST_F(GrowableVector, FailedGrowthLeavesTheVectorAsItWas)
{
    Vector v;
    for (std::uint64_t i : {1, 2, 3, 4})
        v.pushBack(i);
    // The vector is filled to its capacity of four first, so each call below needs a new block and
    // meets the refusal.
    RecordingAllocator::failing = true;
    EXPECT_FALSE(v.pushBack(5));
    // The cast makes the 0 an index; a bare 0 is also a null pointer constant and could match an
    // overload that takes a position by pointer.
    EXPECT_EQ(nullptr, v.insert(std::size_t(0), 5));
    EXPECT_FALSE(v.resize(10));
    EXPECT_FALSE(v.reserve(10));
    // This count times eight bytes does not fit in size_t, so the request must be turned down and
    // not wrap round to a smaller size.
    EXPECT_FALSE(v.resize(std::size_t(-1) / 4));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 3, 4}), elements(v));
    EXPECT_EQ(32u, v.capacityInBytes());
}

} // namespace
} // namespace Quelmarsh
