/*
 * Checks the reference-counted byte buffer and the pool that recycles buffer memory. A buffer has
 * a capacity and a fill size; comparing and storing go by the capacity, and restoring has to cope
 * with sizes in the stream that do not fit. The pool takes memory in through put or putBuffer and
 * gives the oldest fitting block back through get or getBuffer, allocating when none fits.
 * Ownership moves with these calls, and the last test runs them from two threads at once.
 */
#include "base/iptr.h"
#include "cm/cmbuffer.h"
#include "cm/cmbufferpool.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace Quelmarsh
{
namespace
{

using Bytes = std::vector<uint8>;
using Testing::ByteVectorStream;
using Testing::TestArchive;

TEST(CmBuffer, EqualMeansTheSameCapacityAndBytesWhateverTheFill)
{
    auto a = owned(new CmBuffer("abc", 3));
    auto b = owned(new CmBuffer("abc", 3));
    // The fill sizes now differ, 3 against 1, while capacity and bytes are the same.
    b->setFillSize(1);
    EXPECT_TRUE(a->isEqual(b));

    auto wider = owned(new CmBuffer(4));
    // The first three bytes match, so only the capacity, 4 against 3, makes the buffers unequal.
    std::memcpy(wider->bytes(), "abc", 3);
    EXPECT_FALSE(a->isEqual(wider));
    EXPECT_FALSE(a->isEqual(nullptr));
    auto clone = owned(a->clone());
    EXPECT_TRUE(clone->isEqual(a));
    EXPECT_NE(clone->bytes(), a->bytes());
}

TEST(CmBuffer, StoresCapacityFillAndEveryByte)
{
    auto buffer = owned(new CmBuffer(8, 0x2A));
    // Three bytes replace the filler at the front and the fill size becomes 3; the other five keep
    // 0x2A.
    buffer->put("xyz", 3);
    ByteVectorStream stream;
    TestArchive writer(&stream, 1, nullptr);
    EXPECT_TRUE(buffer->store(&writer));
    // Capacity 8 and fill size 3 come as four bytes each, low byte first. All eight bytes follow,
    // also the five beyond the fill size.
    EXPECT_EQ(stream.bytes, (Bytes{8, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z', 0x2A, 0x2A, 0x2A, 0x2A, 0x2A}));

    stream.rewind();
    TestArchive reader(&stream, 0, nullptr);
    auto copy = owned(new CmBuffer);
    EXPECT_TRUE(copy->restore(&reader));
    EXPECT_TRUE(copy->isEqual(buffer));
    EXPECT_EQ(copy->getFillSize(), 3u);
}

TEST(CmBuffer, RestoreRefusesACapacityTheStreamDoesNotHold)
{
    for (bool sizeable : {true, false})
    {
        // The header announces a capacity of 0x7FFFFFFF with only two bytes behind it.
        ByteVectorStream stream({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 'a', 'b'});
        stream.sizeable = sizeable;
        TestArchive reader(&stream, 0, nullptr);
        auto buffer = owned(new CmBuffer("kept", 4));
        EXPECT_FALSE(buffer->restore(&reader)) << sizeable;
        // A refused restore leaves the old contents and size as they were.
        EXPECT_EQ(Bytes(buffer->bytes(), buffer->bytes() + buffer->getSize()), (Bytes{'k', 'e', 'p', 't'}));
    }
}

TEST(CmBuffer, RestoreCutsTheFillSizeToTheCapacity)
{
    // The stored fill size 9 exceeds the capacity 2 and is cut to 2, so the fill size never points
    // past the memory.
    ByteVectorStream stream({2, 0, 0, 0, 9, 0, 0, 0, 'a', 'b'});
    TestArchive reader(&stream, 0, nullptr);
    auto buffer = owned(new CmBuffer);
    EXPECT_TRUE(buffer->restore(&reader));
    EXPECT_EQ(buffer->getSize(), 2u);
    EXPECT_EQ(buffer->getFillSize(), 2u);
}

TEST(CmBufferPool, GetTakesTheOldestBlockThatFitsElseAllocates)
{
    CmBufferPool pool;
    Buffer small(1000);
    Buffer large(8192);
    const uint8* largeMemory = large.bytes();
    pool.put(small);
    pool.put(large);
    EXPECT_EQ(small.getSize(), 0u);
    EXPECT_EQ(pool.count(), 2);

    Buffer taken;
    // The older block of 1000 is too small for 4096, so the 8192 one is taken, and it keeps its
    // full size.
    pool.get(taken, 4096);
    EXPECT_EQ(taken.bytes(), largeMemory); // moved, not copied
    EXPECT_EQ(taken.getSize(), 8192u);
    EXPECT_EQ(pool.count(), 1);

    Buffer fresh;
    // Only the block of 1000 is left and cannot serve 9000, so new memory is made and the pool
    // still counts 1.
    pool.get(fresh, 9000);
    EXPECT_EQ(fresh.getSize(), 9000u);
    EXPECT_EQ(pool.count(), 1);

    pool.get(taken, 16); // a buffer with memory is resized, the pool stays
    EXPECT_EQ(taken.getSize(), 16u);
    EXPECT_EQ(pool.count(), 1);

    Buffer empty;
    // A buffer without memory adds no block, and asking for 0 bytes takes none out.
    pool.put(empty);
    pool.get(empty, 0);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(empty.getSize(), 0u);
}

TEST(CmBufferPool, BuffersComeAndGoWithTheirReferences)
{
    CmBufferPool pool;
    pool.putBuffer(new CmBuffer); // without memory: released at once
    pool.putBuffer(nullptr);
    EXPECT_EQ(pool.count(), 0);

    auto* block = new CmBuffer(100);
    pool.putBuffer(block);
    pool.putBuffer(new CmBuffer(50));
    // The block of 100 fits a request for 80 and comes back as the same object, its single
    // reference passing to the caller.
    auto reused = owned(pool.getBuffer(80));
    EXPECT_EQ(reused.get(), block);
    EXPECT_EQ(reused->getRefCount(), 1);
    auto made = owned(pool.getBuffer(200));
    EXPECT_EQ(made->getSize(), 200u);
    EXPECT_EQ(pool.count(), 1);
}

TEST(CmBufferPool, TrimReleasesTheNewestFirst)
{
    CmBufferPool pool;
    auto oldest = owned(new CmBuffer(10));
    // This extra reference is the one the pool takes over, so the test can still look at the
    // buffer after the pool has released it.
    oldest->addRef();
    pool.putBuffer(oldest);
    pool.putBuffer(new CmBuffer(20));
    pool.putBuffer(new CmBuffer(30));
    // A negative limit leaves the pool as it is.
    pool.trim(-1);
    EXPECT_EQ(pool.count(), 3);
    pool.trim(1);
    EXPECT_EQ(pool.count(), 1);
    auto kept = owned(pool.getBuffer(1));
    EXPECT_EQ(kept.get(), oldest.get());
    // take() gives the reference up without releasing it, so the pool receives exactly the one
    // that getBuffer handed out.
    pool.putBuffer(kept.take());
    pool.trim(0);
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(oldest->getRefCount(), 1);
}

TEST(CmBufferPool, ThreadsShareThePool)
{
    CmBufferPool pool;
    std::atomic<int32> tooSmall{0};
    auto work = [&]
    {
        for (int32 i = 0; i < 2000; ++i)
        {
            Buffer buffer;
            // Sizes run from 64 to 68, so a pooled block may be too small for the next request and
            // the search has to skip it.
            uint32 size = 64 + uint32(i % 5);
            pool.get(buffer, size);
            if (buffer.getSize() < size) ++tooSmall;
            std::memset(buffer.bytes(), i, size); // the memory is this thread's alone now
            pool.put(buffer);
            if (i % 100 == 0) pool.trim(2);
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(tooSmall.load(), 0);
    // Each thread's last step is a put with no trim after it, as 1999 is not a multiple of 100, so
    // at least one block remains.
    EXPECT_GE(pool.count(), 1);
    pool.trim(0);
    EXPECT_EQ(pool.count(), 0);
}

} // namespace
} // namespace Quelmarsh
