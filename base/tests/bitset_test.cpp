/*
 * Checks BitSet's sizing, searching, counting and combining, and the way IDSet allots and takes
 * back integer ids. A test takes its sets through a run of changes, so an expected value depends
 * on the calls above it. Setting or clearing a bit past the end grows a BitSet, while reading
 * there gives false or zero and leaves the size alone.
 */
#include "base/bitset.h"
#include "base/idset.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh
{
namespace
{

TEST(BitSet, GrowsToHoldABitSetBeyondItsSize)
{
    BitSet bits(40);
    EXPECT_EQ(2u, bits.getWordCount());
    bits.setBit(45);
    EXPECT_EQ(46u, bits.getSize());
    EXPECT_TRUE(bits.getBit(45));
    EXPECT_FALSE(bits.getBit(44));
    EXPECT_FALSE(bits.getBit(1000));
    // Clearing grows the set as well: bit 70 needs 71 bits, hence 3 words of 32. Reading bit 1000
    // above did not.
    bits.clearBit(70);
    EXPECT_EQ(71u, bits.getSize());
    EXPECT_EQ(3u, bits.getWordCount());
    bits.toggleBit(3);
    EXPECT_EQ(0x8u, bits.getWord(0));
    EXPECT_EQ(0u, bits.getWord(7));
}

TEST(BitSet, SearchesAndCountsIgnoreBitsBeyondTheSize)
{
    // -2 says that the set has no bits at all, -1 that it has bits but none that match.
    EXPECT_EQ(-2, BitSet().firstSet());
    EXPECT_EQ(-2, BitSet().firstClear());
    EXPECT_EQ(-2, BitSet().lastSet());

    BitSet bits(10);
    EXPECT_EQ(-1, bits.firstSet());
    EXPECT_EQ(0, bits.firstClear());
    EXPECT_EQ(-1, bits.lastSet());
    EXPECT_TRUE(bits.isEmpty());

    bits.setWord(0, 0xFFFFFC00); // only bits from 10 on: outside the size
    EXPECT_TRUE(bits.isEmpty());
    EXPECT_EQ(-1, bits.firstSet());
    EXPECT_EQ(0u, bits.countBits());

    bits.setAll();
    EXPECT_EQ(-1, bits.firstClear());
    EXPECT_EQ(9, bits.lastSet());
    EXPECT_EQ(10u, bits.countBits());
    EXPECT_EQ(4u, bits.countBits(4));
    EXPECT_EQ(10u, bits.countBits(200));
    bits.clearBit(0);
    bits.clearBit(9);
    EXPECT_EQ(1, bits.firstSet());
    EXPECT_EQ(0, bits.firstClear());
    EXPECT_EQ(8, bits.lastSet());

    BitSet wide(100);
    wide.setBit(31);
    wide.setBit(64);
    EXPECT_EQ(31, wide.firstSet());
    EXPECT_EQ(64, wide.lastSet());
    EXPECT_EQ(2u, wide.countBits());
    // The argument limits the count to bits 0 to 63, so bit 64 is left out.
    EXPECT_EQ(1u, wide.countBits(64));
    wide.clearAll();
    EXPECT_TRUE(wide.isEmpty());
}

TEST(BitSet, ShrinkingWithinTheLastWordClearsTheDroppedBits)
{
    BitSet bits(30);
    bits.setBit(20);
    bits.setBit(5);
    // Bit 20 must be cleared in the remaining word here, or growing back to 30 would bring it to
    // life again.
    bits.setSize(10);
    EXPECT_EQ(1u, bits.getWordCount());
    bits.setSize(30);
    EXPECT_FALSE(bits.getBit(20));
    EXPECT_TRUE(bits.getBit(5));
    bits.setSize(0);
    EXPECT_EQ(0u, bits.getWordCount());
    EXPECT_EQ(-2, bits.firstSet());
}

TEST(BitSet, ComparesAndCombinesSetsOfEqualSize)
{
    BitSet a(40), b(40), other(41);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(BitSet() == BitSet());
    a.setBit(1);
    a.setBit(33);
    b.setBit(33);
    b.setBit(2);
    EXPECT_TRUE(a != b);

    BitSet both(a);
    both &= b;
    EXPECT_EQ(0u, both.getWord(0));
    // Bit 33 is bit 1 of the second word (33 - 32), so that word reads 2.
    EXPECT_EQ(2u, both.getWord(1));
    BitSet either = a;
    either |= b;
    EXPECT_EQ(6u, either.getWord(0));
    BitSet one = a;
    one ^= b;
    EXPECT_EQ(6u, one.getWord(0));
    EXPECT_EQ(0u, one.getWord(1));

    BitSet unchanged = a;
    unchanged |= other;
    EXPECT_TRUE(unchanged == a);
}

class CountingIDSet : public IDSet
{
public:
    using IDSet::IDSet;
    // Counts the calls, so that a test can tell whether an operation touched the set.
    void changed() override { ++changes; }
    int changes = 0;
};

TEST(IDSet, HandsOutTheLowestFreeIdAndGrowsByItsStep)
{
    CountingIDSet ids(100, 8);
    std::vector<int32> handed;
    for (int i = 0; i < 8; ++i)
        handed.push_back(ids.newID());
    EXPECT_EQ((std::vector<int32>{100, 101, 102, 103, 104, 105, 106, 107}), handed);
    EXPECT_EQ(8u, ids.getSize());
    EXPECT_EQ(108, ids.newID());
    EXPECT_EQ(16u, ids.getSize());

    ids.freeID(102);
    EXPECT_EQ(102, ids.newID());
    EXPECT_EQ(109, ids.newID());

    int before = ids.changes;
    ids.freeID(99); // below the first id
    EXPECT_EQ(before, ids.changes);
    // Id 130 is index 30, beyond the 16 slots, so freeing it extends the set to 31.
    ids.freeID(130);
    EXPECT_EQ(31u, ids.getSize());
    EXPECT_GT(ids.changes, before);
}

TEST(IDSet, ANewSetWithoutStepStillHandsOutIds)
{
    IDSet ids(0, 0);
    EXPECT_EQ(0, ids.newID());
    EXPECT_EQ(1, ids.newID());
    ids.freeID(0);
    EXPECT_EQ(0, ids.newID());
}

} // namespace
} // namespace Quelmarsh
