/*
 * Exercises aligned memory and four kinds of pooled allocators, mostly by comparing the addresses
 * they hand out. An address that comes back shows reuse, and the distance between two addresses
 * shows how elements or headers lie in a block. The expected addresses depend on the exact order
 * of the calls before them, so a call added in the middle changes what follows. The last test lets
 * several threads use shared pools at once.
 */
#include "base/fallocator.h"
#include "base/fpoolblock.h"
#include "base/fpoolfixed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

TEST(AlignedMalloc, AlignsAndRejectsOddAlignments)
{
    for (uint32 alignment : {2u, 16u, 64u, 4096u})
    {
        void* memory = alignedMalloc(100, alignment);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory) % alignment);
        // Touches all 100 bytes, so a block that is too short has a chance to show up.
        std::memset(memory, 0xAB, 100);
        EXPECT_TRUE(alignedFree(memory));
    }
    EXPECT_TRUE(alignedFree(nullptr));
    for (uint32 alignment : {0u, 1u, 3u})
    {
        // The error is thrown as a plain C string, which a handler for std::exception would not
        // catch.
        try
        {
            alignedMalloc(16, alignment);
            ADD_FAILURE() << "no throw for alignment " << alignment;
        }
        catch (const char8* text)
        {
            EXPECT_EQ(std::string("alignedMalloc called with wrong alignment parameter"), text);
        }
    }
}

TEST(FBlockCache, ReusesUpToItsMaximum)
{
    // At most one block is kept, of 64 bytes. The first release fills that place and the second
    // finds it taken.
    FBlockCache cache(1, 64);
    void* first = cache.allocate();
    void* second = cache.allocate();
    cache.release(first);
    cache.release(second); // over the maximum: back to the heap
    EXPECT_EQ(first, cache.allocate());
    void* fresh = cache.allocate();
    cache.release(fresh);
    void* again = cache.allocate();
    EXPECT_EQ(fresh, again); // a taken block frees its place in the cache
    cache.release(first);
    cache.release(again);
}

TEST(FChunkAllocator, HandsOutElementsInAddressOrderAndReusesFreedOnes)
{
    // 12 bytes leaves every other element off the pointer alignment.
    for (int32 size : {16, 12})
    {
        // Four elements to a chunk, so the fifth request needs another one.
        FChunkAllocator allocator(4, size);
        std::vector<char8*> taken;
        for (int i = 0; i < 4; ++i)
            taken.push_back(static_cast<char8*>(allocator.allocate()));
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(taken[i - 1] + size, taken[i]) << "size " << size;
        void* fifth = allocator.allocate(); // a second chunk
        EXPECT_NE(nullptr, fifth);
        allocator.release(taken[1]);
        allocator.release(taken[2]);
        // Freed elements come back last in, first out: element 2 was released after element 1.
        EXPECT_EQ(taken[2], allocator.allocate()) << "size " << size;
        EXPECT_EQ(taken[1], allocator.allocate()) << "size " << size;
    }
}

TEST(FBlockAllocator, GrowsTheBlockForALargeRequest)
{
    FBlockAllocator allocator(1024);
    void* large = allocator.allocate(600);
    ASSERT_NE(nullptr, large);
    // The block doubled although 600 bytes and a 12-byte header would have fitted into 1024.
    EXPECT_EQ(2048u, allocator.getBlockSize());
    std::memset(large, 1, 600);
    EXPECT_EQ(nullptr, allocator.allocate(0));
    // 0x7FFFFFF5 plus 12 is 0x80000001, just above the largest signed 32-bit value.
    EXPECT_EQ(nullptr, allocator.allocate(0x7FFFFFF5u)); // size + header exceeds 32 bits signed
}

TEST(FBlockAllocator, ReusesSplitsAndMergesFreedChunks)
{
    FBlockAllocator allocator(1024);
    auto* first = static_cast<uint8*>(allocator.allocate(100));
    auto* second = static_cast<uint8*>(allocator.allocate(100));
    // Chunks follow each other with one header between them: 100 bytes of data, then 12 of header.
    EXPECT_EQ(first + 100 + FBlockAllocator::kHeaderSize, second);
    allocator.release(first);
    EXPECT_EQ(first, allocator.allocate(50)); // 100 is not more than twice 62: no split

    auto* third = static_cast<uint8*>(allocator.allocate(300));
    allocator.release(third);
    auto* small = static_cast<uint8*>(allocator.allocate(20)); // 300 > 2 * 32: split
    EXPECT_EQ(third, small);
    // The rest is 300 - 20 - 12 = 268 bytes, enough for 260.
    auto* behind = static_cast<uint8*>(allocator.allocate(260)); // the split-off rest, 268 bytes
    EXPECT_EQ(third + 20 + FBlockAllocator::kHeaderSize, behind);

    // Merging also wins back the header between the two: 20 + 12 + 268 = 300, enough for 290.
    allocator.release(small);
    allocator.release(behind);
    // Two free neighbours of 20 and 268 bytes: merged for a request neither holds alone.
    EXPECT_EQ(small, allocator.allocate(290));

    allocator.release(second + 1); // no magic before it: ignored
    // The second chunk is still in use, so this request must land elsewhere.
    EXPECT_NE(second, allocator.allocate(100));
    allocator.release(second);
    EXPECT_EQ(second, allocator.allocate(100));
}

TEST(FObjectAllocator, OpensASecondBlockAfter65535SlotsAndReusesFreedSlots)
{
    FObjectAllocator allocator(8);
    auto* firstSlot = static_cast<uint8*>(allocator.allocate());
    uint8* lastOfFirstBlock = firstSlot;
    for (uint32 i = 1; i < FObjectAllocator::kSlotsPerBlock; ++i)
        lastOfFirstBlock = static_cast<uint8*>(allocator.allocate());
    // With 65535 slots of 8 bytes, the last one starts 8 * 65534 bytes after the first.
    EXPECT_EQ(firstSlot + 8 * (FObjectAllocator::kSlotsPerBlock - 1), lastOfFirstBlock);

    auto* secondBlock = static_cast<uint8*>(allocator.allocate());
    EXPECT_TRUE(secondBlock < firstSlot || secondBlock > lastOfFirstBlock);

    // Any slot in the full first block would do; it must be reused before the second block goes
    // on.
    uint8* released = firstSlot + 8 * 1234;
    allocator.release(released);
    EXPECT_EQ(released, allocator.allocate());
    // Allocation continues at the second slot of the new block, right after the one already taken.
    EXPECT_EQ(secondBlock + 8, allocator.allocate());
}

TEST(Pools, ServeSeveralThreadsWithoutHandingOutASlotTwice)
{
    FChunkAllocator chunks(64, 16);
    FObjectAllocator objects(16);
    FBlockAllocator blocks(4096);
    // Each thread appends only to its own list, so the lists need no lock; the pools are what is
    // shared.
    std::vector<std::vector<void*>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& mine : perThread)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 500; ++i)
                {
                    mine.push_back(chunks.allocate());
                    mine.push_back(objects.allocate());
                    mine.push_back(blocks.allocate(24));
                }
            });
    for (auto& thread : threads)
        thread.join();
    std::set<void*> distinct;
    for (const auto& mine : perThread)
        distinct.insert(mine.begin(), mine.end());
    // Nothing was released, so the 6000 addresses must all differ. A slot given out twice would
    // make the set smaller, and so would more than one null.
    EXPECT_EQ(4u * 500 * 3, distinct.size());
}

} // namespace
} // namespace Quelmarsh
