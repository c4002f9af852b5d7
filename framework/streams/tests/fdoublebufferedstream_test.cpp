/*
 * Checks a buffered stream that keeps two blocks, by counting the reads and writes that reach the
 * stream beneath it. The fixture leaves the first block written back and the second changed but
 * still pending, and its tests go on from there. A plain string holds the expected bytes and is
 * changed along with the stream. The inner content is compared after the buffered stream has been
 * released, because pending bytes arrive there by then.
 */
#include "cm/cmbufferpool.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/fdoublebufferedstream.h"
#include "framework/streams/tests/countingstream.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// Moves the stream's own position, so tell() afterwards gives the end of the read. A short read
// gives a shorter string.
std::string readAt(FStream& stream, int64 position, int32 count)
{
    stream.seek(position, 0);
    std::string bytes(size_t(count), '\0');
    const int64 got = stream.readRaw(bytes.data(), count);
    // A negative result is raised to 0 first, as its conversion to size_t would ask for a huge
    // string.
    bytes.resize(size_t(std::max<int64>(got, 0)));
    return bytes;
}

// Three blocks of 4096 bytes in the inner stream; the first is written whole, the
// second gets ten bytes at its start.
class DoubleBufferedStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(stream->blockSize(), 4096u);
        ASSERT_EQ(stream->writeRaw(firstBlock.data(), 4096), 4096);
        ASSERT_EQ(stream->writeRaw("0123456789", 10), 10);
        expected.replace(0, 4096, firstBlock);
        expected.replace(4096, 10, "0123456789");
        // Each block was loaded before its write; the move to the second wrote the
        // first back.
        ASSERT_EQ(inner->writes, 1);
        ASSERT_EQ(inner->reads, (std::vector<int32>{4096, 4096}));
        // With the counters cleared, the tests see just the calls they cause themselves.
        inner->reads.clear();
        inner->writes = 0;
    }

    // Members are built in this order: expected and inner copy original, and stream takes inner,
    // so each has to follow what it uses.
    const std::string original = bytePattern(3 * 4096);
    const std::string firstBlock = std::string(4096, '#');
    std::string expected = original;
    Ref<CountingStream> inner{new CountingStream(original)};
    Ref<FDoubleBufferedStream> stream{new FDoubleBufferedStream(inner.get(), 4096, true)};
};

TEST_F(DoubleBufferedStream, TheBlockLeftByAWriteIsReadBackWithoutTheInnerStream)
{
    EXPECT_EQ(readAt(*stream, 100, 50), expected.substr(100, 50));
    // Bytes 4000 to 4095 come from the first block and 4096 to 4199 from the second, 96 and 104
    // bytes.
    EXPECT_EQ(readAt(*stream, 4000, 200), expected.substr(4000, 200)) << "across the two blocks, in order";
    EXPECT_EQ(readAt(*stream, 4100, 10), expected.substr(4100, 10)) << "the second block's own bytes";
    EXPECT_TRUE(inner->reads.empty());
    EXPECT_EQ(inner->writes, 0) << "the second block is still not written back";

    EXPECT_EQ(readAt(*stream, 9000, 100), expected.substr(9000, 100));
    EXPECT_EQ(inner->reads, std::vector<int32>{4096}) << "another block is read into the read buffer";
    EXPECT_EQ(readAt(*stream, 0, 10), expected.substr(0, 10)) << "the first block as it was written back";
    // Reading the third block took over the read buffer, so the first block has to be fetched
    // again.
    EXPECT_EQ(inner->reads.size(), 2u);
    // The stream has 12288 bytes, so 288 of the 1000 asked for come back.
    EXPECT_EQ(readAt(*stream, 12000, 1000), expected.substr(12000)) << "a read ends at the end";

    stream.reset();
    EXPECT_EQ(inner->content(), expected);
}

TEST_F(DoubleBufferedStream, WritesGoingBackKeepEveryBlockReadable)
{
    // This write goes back from the pending second block to the first, so the second block's ten
    // bytes must survive the change of blocks.
    stream->seek(10, 0);
    ASSERT_EQ(stream->writeRaw("abc", 3), 3);
    expected.replace(10, 3, "abc");
    EXPECT_EQ(readAt(*stream, 4090, 20), expected.substr(4090, 20))
        << "the second block from the read buffer";
    EXPECT_EQ(readAt(*stream, 0, 20), expected.substr(0, 20));
    Ref<FDoubleBufferedStream> copy(stream->clone());
    EXPECT_EQ(readAt(*copy, 4090, 20), expected.substr(4090, 20));
    // The copy read 20 bytes from 4090 and stands at 4110, while the original still stands where
    // its last read ended.
    EXPECT_EQ(copy->tell(), 4110);
    EXPECT_EQ(stream->tell(), 20) << "the copy moves by itself";
    copy.reset();
    stream.reset();
    EXPECT_EQ(inner->content(), expected);
}

TEST_F(DoubleBufferedStream, AnswersAsABufferedStream)
{
    // The class answers under its base's name and has no type name of its own, so code that asks
    // for "FDoubleBufferedStream" gets false.
    EXPECT_STREQ(stream->isA(), "FBufferedStream");
    EXPECT_TRUE(stream->isTypeOf("FStream", true));
    EXPECT_FALSE(stream->isTypeOf("FDoubleBufferedStream", true));
    EXPECT_EQ(stream->getMetaClass(), &FStream::metaClassRecord);
}

// The first block is never read or written before the write moves away from it.
TEST(DoubleBufferedStreamFirstWrite, AnUntouchedBlockLeftByAWriteReadsItsBytes)
{
    const std::string original = bytePattern(3 * 4096);
    Ref<CountingStream> inner(new CountingStream(original));
    Ref<FDoubleBufferedStream> stream(new FDoubleBufferedStream(inner.get(), 4096, true));
    // Offset 5000 lies in the second block, so the write leaves a first block whose buffer was not
    // filled. The read at 0 must therefore return the real bytes and not the buffer's.
    stream->seek(5000, 0);
    ASSERT_EQ(stream->writeRaw("z", 1), 1);
    EXPECT_EQ(readAt(*stream, 0, 10), original.substr(0, 10));
    EXPECT_EQ(readAt(*stream, 4990, 20), original.substr(4990, 10) + "z" + original.substr(5001, 9));
}

TEST(DoubleBufferedStreamPool, BothBuffersComeFromThePoolAndGoBack)
{
    CmBufferPool pool;
    Ref<CountingStream> inner(new CountingStream(bytePattern(100)));
    {
        Ref<FDoubleBufferedStream> first(new FDoubleBufferedStream(inner.get(), 4096, true, &pool));
        ASSERT_EQ(first->writeRaw("xy", 2), 2);
    }
    // The pool counts idle buffers: the inner scope has ended the first stream, which gave back
    // its two.
    EXPECT_EQ(pool.count(), 2);
    {
        Ref<FDoubleBufferedStream> second(new FDoubleBufferedStream(inner.get(), 4096, false, &pool));
        EXPECT_EQ(pool.count(), 0) << "the next stream takes both";
        // "xy" reached the inner stream when the first stream ended.
        EXPECT_EQ(readAt(*second, 0, 4), "xy" + bytePattern(4).substr(2));
    }
    EXPECT_EQ(pool.count(), 2);
}

} // namespace
} // namespace Quelmarsh
