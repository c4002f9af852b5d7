/*
 * Checks a byte ring of fixed capacity: plain and overwriting writes, reads, peeks, resizing,
 * cloning and creation by interface id. Calls that move bytes report how many they took or copied,
 * which may be fewer than asked, so a caller has to go by the result. Most tests fix the behaviour
 * when the ring is full, empty or wrapping, and the last one passes a long stream from a writer
 * thread to a reader.
 */
#include "base/classfactory.h"
#include "base/iptr.h"
#include "cm/cmringbuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Bytes = std::vector<uint8>;

Bytes readAll(CmRingBuffer& ring, int32 count)
{
    Bytes bytes(size_t(count), 0);
    // Cutting the vector to the number of bytes read makes a comparison check the amount as well
    // as the content.
    bytes.resize(size_t(ring.read(bytes.data(), count)));
    return bytes;
}

TEST(CmRingBuffer, FillsUpWrapsAndKeepsTheOrder)
{
    CmRingBuffer ring(4);
    EXPECT_EQ(ring.capacity(), 4);
    const uint8 first[] = {1, 2, 3, 4};
    EXPECT_EQ(ring.write(first, 4), 4);
    // All four bytes can be filled; no place is kept free to tell a full ring from an empty one.
    EXPECT_EQ(ring.freeSpace(), 0);
    EXPECT_EQ(ring.write(first, 1), 0);

    // Taking out 1 and 2 makes room at the start of the memory, so of the next three bytes 5 and 6
    // fit and 7 is refused.
    EXPECT_EQ(readAll(ring, 2), (Bytes{1, 2}));
    const uint8 second[] = {5, 6, 7};
    EXPECT_EQ(ring.write(second, 3), 2); // wraps at the end of the memory, room for two
    EXPECT_EQ(ring.available(), 4);
    EXPECT_EQ(readAll(ring, 4), (Bytes{3, 4, 5, 6}));
    EXPECT_EQ(readAll(ring, 4), Bytes{});
}

TEST(CmRingBuffer, OverwritingKeepsTheNewestBytes)
{
    const uint8 ten[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CmRingBuffer ring(4);
    // The result counts all ten bytes as taken, although only the last four are still there to
    // read.
    EXPECT_EQ(ring.writeOverwriting(ten, 10, true), 10);
    EXPECT_EQ(readAll(ring, 10), (Bytes{6, 7, 8, 9}));

    ring.write(ten, 4);
    // The ring is full with 0 to 3. Without permission to overwrite nothing is written; with it
    // the two oldest bytes give way to 4 and 5.
    EXPECT_EQ(ring.writeOverwriting(ten + 4, 2, false), 0);
    EXPECT_EQ(ring.writeOverwriting(ten + 4, 2, true), 2);
    EXPECT_EQ(ring.freeSpace(), 0);
    EXPECT_EQ(readAll(ring, 10), (Bytes{2, 3, 4, 5}));
    EXPECT_EQ(ring.writeOverwriting(nullptr, 2, true), 0);
}

TEST(CmRingBuffer, PeekCopiesWithoutConsuming)
{
    CmRingBuffer ring(4);
    const uint8 bytes[] = {1, 2, 3};
    ring.write(bytes, 3);
    uint8 out[4] = {};
    // The second argument is an offset from the oldest unread byte. Skipping one of three leaves
    // two, even though four are asked for.
    EXPECT_EQ(ring.peek(out, 1, 4), 2);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{2, 3}));
    EXPECT_EQ(ring.peek(out, 3, 4), 0); // at the available bytes: nothing, no wrap-around
    EXPECT_EQ(ring.peek(out, 9, 4), 0);
    EXPECT_EQ(ring.available(), 3);
}

TEST(CmRingBuffer, FillAndResetAndSetSize)
{
    CmRingBuffer ring(3);
    EXPECT_EQ(ring.fill(0xAB, 5), 3);
    EXPECT_EQ(readAll(ring, 3), (Bytes{0xAB, 0xAB, 0xAB}));
    ring.fill(1, 2);
    ring.reset();
    EXPECT_EQ(ring.available(), 0);
    ring.fill(1, 2);
    // A resize that works answers 0 and discards the content, here the two bytes just filled in.
    EXPECT_EQ(ring.setSize(8), 0);
    EXPECT_EQ(ring.available(), 0);
    EXPECT_EQ(ring.capacity(), 8);
}

TEST(CmRingBuffer, ARingWithoutMemoryTakesNothing)
{
    // With a capacity of 0 the ring is full and empty at once, so every transfer has to answer 0.
    CmRingBuffer ring;
    uint8 byte = 1;
    EXPECT_EQ(ring.capacity(), 0);
    EXPECT_EQ(ring.freeSpace(), 0);
    EXPECT_EQ(ring.available(), 0);
    EXPECT_EQ(ring.write(&byte, 1), 0);
    EXPECT_EQ(ring.read(&byte, 1), 0);
    EXPECT_EQ(ring.peek(&byte, 0, 1), 0);
    EXPECT_EQ(ring.fill(0, 1), 0);
    EXPECT_EQ(ring.writeOverwriting(&byte, 1, true), 0);
}

TEST(CmRingBuffer, CloneCopiesContentAndPositions)
{
    auto ring = owned(new CmRingBuffer(4));
    const uint8 bytes[] = {1, 2, 3};
    ring->write(bytes, 3);
    uint8 skipped;
    // Reading one byte first moves the read position away from the start, so the clone has to take
    // over the positions too. Draining the copy must leave the original's two bytes in place.
    ring->read(&skipped, 1);
    auto copy = owned(ring->clone());
    EXPECT_EQ(readAll(*copy, 4), (Bytes{2, 3}));
    EXPECT_EQ(ring->available(), 2);
}

TEST(CmRingBuffer, TheInterfaceIdCreatesAnEmptyRing)
{
    FUnknown* unknown = ClassFactory::instance()->createObject(&IRingBuffer::iid);
    ASSERT_NE(unknown, nullptr);
    // The object was requested by this interface's id, so the cast is enough and takes no further
    // reference. One release() at the end therefore balances the creation.
    auto* ring = static_cast<IRingBuffer*>(unknown);
    EXPECT_EQ(ring->capacity(), 0);
    ring->setSize(2);
    const uint8 bytes[] = {7, 8, 9};
    EXPECT_EQ(ring->write(bytes, 3), 2);
    uint8 out[2];
    EXPECT_EQ(ring->read(out, 2), 2);
    auto* object = castToObject<CmRingBuffer>(unknown);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getRefCount(), 1);
    ring->release();
}

TEST(CmRingBuffer, OneWriterAndOneReaderPassEveryByteInOrder)
{
    // The chunks of 37 and 53 bytes do not divide the 64 bytes of the ring, so wraps fall at
    // changing places within a chunk.
    constexpr size_t kTotal = 1 << 20;
    CmRingBuffer ring(64);
    std::thread writer(
        [&]
        {
            uint8 chunk[37];
            size_t sent = 0;
            while (sent < kTotal)
            {
                size_t n = std::min(sizeof chunk, kTotal - sent);
                // Each value follows from its position in the stream. The division by 251 keeps
                // the pattern from repeating every 256 bytes, so lost or doubled blocks show up as
                // wrong values.
                for (size_t i = 0; i < n; ++i)
                    chunk[i] = uint8((sent + i) * 31 + (sent + i) / 251);
                size_t done = 0;
                while (done < n)
                {
                    // A nearly full ring takes only part of the chunk, and the rest is offered
                    // again from where it stopped. On 0 the thread yields to let the reader make
                    // room.
                    int32 put = ring.write(chunk + done, int32(n - done));
                    if (put == 0) std::this_thread::yield();
                    done += size_t(put);
                }
                sent += n;
            }
        });

    size_t received = 0;
    size_t wrong = 0;
    uint8 chunk[53];
    while (received < kTotal)
    {
        int32 got = ring.read(chunk, sizeof chunk);
        if (got == 0) std::this_thread::yield();
        for (int32 i = 0; i < got; ++i, ++received)
            if (chunk[i] != uint8(received * 31 + received / 251)) ++wrong;
    }
    // The writer uses the local ring by reference, so it has to finish before the ring goes out of
    // scope.
    writer.join();
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.available(), 0);
}

} // namespace
} // namespace Quelmarsh
