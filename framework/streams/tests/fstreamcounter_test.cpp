/*
 * Tests of two streams with unusual position rules. The counter stores no data and only tracks a
 * position and a size, while the buffer stream has no position of its own and uses the fill size
 * of the Buffer it is given. Reading, writing and seeking on the latter therefore change the
 * caller's buffer, and clones share it.
 */
#include "framework/streams/fbufferstream.h"
#include "framework/streams/fstreamcounter.h"

#include "base/fbuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

TEST(FStreamCounter, CountsWritesAndSeeksBackwardsFromTheEnd)
{
    FStreamCounter counter;
    uint8 bytes[10] = {};
    EXPECT_EQ(counter.writeRaw(bytes, 10), 10);
    EXPECT_EQ(counter.writeRaw(bytes, 5), 5);
    EXPECT_EQ(counter.tell(), 15);
    EXPECT_EQ(counter.readRaw(bytes, 4), 0);

    // From the end the offset counts backwards: 15 - 3 = 12. The next seek would reach 12 - 20 =
    // -8 and is held at 0; an unknown mode gives -1 and does not move.
    EXPECT_EQ(counter.seek(3, IBStream::kSeekEnd), 12);
    EXPECT_EQ(counter.seek(-20, IBStream::kSeekCur), 0);
    EXPECT_EQ(counter.seek(0, 3), -1);
    EXPECT_EQ(counter.tell(), 0);
    EXPECT_EQ(counter.getSize(), 15);

    // Seeking past the end raises the size, and rewind clears the size along with the position.
    EXPECT_EQ(counter.seek(40, IBStream::kSeekSet), 40);
    EXPECT_EQ(counter.getSize(), 40);
    counter.rewind();
    EXPECT_EQ(counter.tell(), 0);
    EXPECT_EQ(counter.getSize(), 0);
}

TEST(FBufferStream, ReadingAtTheEndGoesBackToTheStart)
{
    Buffer buffer("abcd", 4);
    FBufferStream stream(buffer);
    char8 bytes[4] = {};
    // A buffer filled with 4 bytes starts at its end, so the first read gives nothing but sets the
    // fill size to 0; the next one reads from the start.
    EXPECT_EQ(stream.readRaw(bytes, 2), 0);
    EXPECT_EQ(buffer.getFillSize(), 0u);
    EXPECT_EQ(stream.readRaw(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(stream.readRaw(bytes, 3), 1);
    EXPECT_EQ(stream.tell(), 4);
}

TEST(FBufferStream, SeeksMoveTheFillSizeAndWritesAppend)
{
    Buffer buffer("abcd", 4);
    FBufferStream stream(buffer);
    EXPECT_EQ(stream.seek(1, IBStream::kSeekEnd), 3);
    EXPECT_EQ(stream.seek(-2, IBStream::kSeekCur), 1);
    // 4 - 9 = -5 and 4 + 1 = 5 both lie outside the buffer, so the position stays at 1.
    EXPECT_EQ(stream.seek(9, IBStream::kSeekEnd), 1);  // before the start: refused
    EXPECT_EQ(stream.seek(-1, IBStream::kSeekEnd), 1); // beyond the end: refused
    EXPECT_EQ(stream.seek(0, 5), 1);

    EXPECT_EQ(stream.writeRaw("XY", 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.bytes()), 4), "aXYd");
    EXPECT_EQ(stream.seek(4, IBStream::kSeekSet), 4);
    EXPECT_EQ(stream.writeRaw("!", 1), 1);
    EXPECT_EQ(buffer.getFillSize(), 5u);
    EXPECT_EQ(buffer.bytes()[4], '!');

    EXPECT_EQ(stream.seek(6000, IBStream::kSeekSet), 6000); // grows the buffer to reach it
    EXPECT_GE(buffer.getSize(), 6000u);

    FBufferStream* copy = stream.clone();
    EXPECT_TRUE(copy->rewind());
    EXPECT_EQ(stream.tell(), 0); // the same buffer
    copy->release();
    EXPECT_STREQ(stream.isA(), "FBufferStream");
}

} // namespace
} // namespace Quelmarsh
