/*
 * Checks through its counters how an ObjectPool hands out fixed-size blocks and reuses the nodes
 * that keep returned blocks in line. Blocks taken with allocateMany go back through giveBackAll,
 * and the counts before and after show what was made on demand, kept or deleted. The tests give
 * back what they took before their pool ends.
 */
#include "client/dispatch/objectpool.h"

#include "client/dispatch/notenoughmemory.h"
#include "client/dispatch/task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

// The result keeps the order of allocation, which the order test relies on when it compares whole
// vectors.
std::vector<void*> allocateMany(ObjectPool& pool, int count)
{
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(pool.allocate(kTaskBlockSize));
    return blocks;
}

void giveBackAll(ObjectPool& pool, const std::vector<void*>& blocks)
{
    for (void* block : blocks)
        pool.deallocate(block);
}

TEST(ObjectPool, StartsWithFiveHundredBlocksAndNoSpareNode)
{
    ObjectPool pool;
    EXPECT_EQ(pool.availableBlocks(), 500);
    EXPECT_EQ(pool.extraObjectCount(), 0);
    EXPECT_EQ(pool.spareNodeCount(), 0u);
    EXPECT_EQ(pool.extraNodeCount(), 0u);
}

TEST(ObjectPool, GrowsWhenDryAndTrimsOnlyWhatItMadeOnDemand)
{
    ObjectPool pool;
    // One block more than the pool starts with, so the last one is made on demand and counted as
    // extra. It stays counted after its return, until trim deletes it.
    const std::vector<void*> blocks = allocateMany(pool, 501);
    EXPECT_EQ(pool.availableBlocks(), 0);
    EXPECT_EQ(pool.extraObjectCount(), 1);

    giveBackAll(pool, blocks);
    EXPECT_EQ(pool.availableBlocks(), 501);
    EXPECT_EQ(pool.extraObjectCount(), 1);

    pool.trim();
    EXPECT_EQ(pool.availableBlocks(), 500);
    EXPECT_EQ(pool.extraObjectCount(), 0);
    pool.trim();
    EXPECT_EQ(pool.availableBlocks(), 500);
}

TEST(ObjectPool, HandsOutBlocksInTheOrderTheyCameBack)
{
    ObjectPool pool;
    // Emptying the pool first leaves the three returned blocks as its only content, so they must
    // come out as 7, 2, 300, the order of their return.
    const std::vector<void*> all = allocateMany(pool, 500);
    const std::vector<void*> returned = {all[7], all[2], all[300]};
    giveBackAll(pool, returned);
    EXPECT_EQ(allocateMany(pool, 3), returned);
    giveBackAll(pool, all);
}

TEST(ObjectPool, IgnoresTheSizeAskedFor)
{
    ObjectPool pool;
    std::vector<void*> blocks = {pool.allocate(1), pool.allocate(100000)};
    EXPECT_EQ(pool.availableBlocks(), 498);
    EXPECT_EQ(pool.extraObjectCount(), 0);

    // A block made on demand also holds a whole task, whatever was asked.
    std::vector<void*> rest = allocateMany(pool, 498);
    void* extra = pool.allocate(1);
    EXPECT_EQ(pool.extraObjectCount(), 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(extra) % 16, 0u);
    // This would overrun the block if it had been sized by the 1 byte asked for.
    std::memset(extra, 0xA5, kTaskBlockSize);
    blocks.push_back(extra);
    giveBackAll(pool, blocks);
    giveBackAll(pool, rest);
}

TEST(ObjectPool, DeletesReturnedNodesAboveFiveHundredExtra)
{
    ObjectPool pool;
    // Taking all 500 blocks leaves their nodes spare; 1500 more blocks are made
    // without nodes; giving back 2000 then needs 1500 new nodes.
    const std::vector<void*> blocks = allocateMany(pool, 2000);
    EXPECT_EQ(pool.spareNodeCount(), 500u);
    giveBackAll(pool, blocks);
    EXPECT_EQ(pool.extraNodeCount(), 1500u);
    EXPECT_EQ(pool.spareNodeCount(), 0u);

    // Taking 2000 blocks frees 2000 nodes. Nodes are deleted until the extra count has dropped
    // from 1500 to 500, so the 500 original and 500 extra nodes remain, 1000 in all.
    const std::vector<void*> again = allocateMany(pool, 2000);
    EXPECT_EQ(pool.extraNodeCount(), 500u);
    EXPECT_EQ(pool.spareNodeCount(), 1000u);
    giveBackAll(pool, again);
}

TEST(ObjectPool, NeverHandsOneBlockToTwoThreads)
{
    ObjectPool pool;
    constexpr int kThreads = 8;
    constexpr int kHeld = 100;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed; the values are read after the
    // joins.
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    std::vector<void*> held = allocateMany(pool, kHeld);
                    // Marks each block with the number of its holder. If two threads held the same
                    // block, one would find the other's number in the check below; the yield gives
                    // the others time to write in between.
                    for (void* block : held)
                        std::memset(block, t, kTaskBlockSize);
                    std::this_thread::yield();
                    for (void* block : held)
                        for (size_t i = 0; i < kTaskBlockSize; ++i)
                            if (static_cast<unsigned char*>(block)[i] != t) ++faults[t];
                    giveBackAll(pool, held);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
    // Up to 8 * 100 = 800 blocks can be out at once, but how many were really made on demand
    // depends on timing, so the expected value is built from the pool's own count.
    EXPECT_EQ(pool.availableBlocks(), 500 + pool.extraObjectCount());
    pool.trim();
    EXPECT_EQ(pool.availableBlocks(), 500);
}

TEST(ObjectPool, ProcessPoolIsReadyAtStart)
{
    // This pool is shared by the process, so the count is 500 only while nothing else holds a
    // block from it.
    EXPECT_EQ(processTaskPool().availableBlocks(), 500);
}

TEST(ObjectPool, ExhaustionIsAnOutOfMemoryError)
{
    const NotEnoughMemory error;
    // Binding to the base shows that a handler for std::bad_alloc also catches this error and
    // reads its own text.
    const std::bad_alloc& asBadAlloc = error;
    EXPECT_EQ(std::string(asBadAlloc.what()), "Not enough memory!");
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
