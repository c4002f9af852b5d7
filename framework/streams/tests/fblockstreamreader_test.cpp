/*
 * Runs a block reader with a 256-byte buffer over an inner stream that logs the size and target of
 * its reads and counts its seeks, writes and flushes. The tests therefore check both the bytes
 * delivered and how the reader fetched them. Reads and seeks go through the reader, and the logs
 * are then compared with the expected traffic. The cases cover buffered and direct reads, seeks,
 * flushing, type queries and clones that share one inner stream.
 */
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/fblockstreamreader.h"
#include "framework/streams/tests/countingstream.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// The length is no multiple of the 256-byte buffer: 39 * 256 = 9984, so the fortieth block finds
// 16 bytes and the short last fill is tested too.
const std::string kContent = bytePattern(10000);

// Returns just the bytes that arrived, so a short read shows up as a shorter string. A negative
// result is clamped to 0 and gives an empty string.
std::string readFrom(FStream& stream, int32 count)
{
    std::string bytes(size_t(count), '\0');
    const int64 got = stream.readRaw(bytes.data(), count);
    bytes.resize(size_t(std::max<int64>(got, 0)));
    return bytes;
}

TEST(BlockStreamReader, GathersSmallReadsAndPassesWholeBuffersThrough)
{
    Ref<CountingStream> inner(new CountingStream(kContent));
    Ref<FBlockStreamReader> reader(new FBlockStreamReader(inner.get(), 256));
    struct Step
    {
        int32 size;
        size_t innerReads; // in total after the step
    };
    // 1 fills the buffer; 255 is served from it; 300 reads one piece straight and
    // fills the buffer for the rest; 1000 takes the buffer's 212, three pieces and one
    // fill; the rest takes 236, 32 pieces and a last fill that finds 16 bytes.
    const Step steps[] = {{1, 1}, {255, 1}, {300, 3}, {1000, 7}, {8444, 40}};
    int64 position = 0;
    for (const Step& step : steps)
    {
        EXPECT_EQ(readFrom(*reader, step.size), kContent.substr(size_t(position), size_t(step.size)))
            << step.size;
        position += step.size;
        EXPECT_EQ(reader->tell(), position) << step.size;
        EXPECT_EQ(inner->reads.size(), step.innerReads) << step.size;
    }
    // Direct pieces are fetched one buffer length at a time, not in one long read, and the last
    // fill still asks for 256 although 16 bytes remain.
    for (int32 size : inner->reads)
        EXPECT_EQ(size, 256);
    EXPECT_EQ(readFrom(*reader, 10), "") << "at the end";
    EXPECT_EQ(reader->tell(), 10000);
}

TEST(BlockStreamReader, ALargeReadGoesStraightIntoTheCallersMemory)
{
    Ref<CountingStream> inner(new CountingStream(kContent));
    Ref<FBlockStreamReader> reader(new FBlockStreamReader(inner.get(), 256));
    std::string bytes(600, '\0');
    ASSERT_EQ(reader->readRaw(bytes.data(), 600), 600);
    EXPECT_EQ(bytes, kContent.substr(0, 600));
    ASSERT_EQ(inner->reads, (std::vector<int32>{256, 256, 256}));
    // 600 is two whole blocks plus 88 bytes. The two blocks land in the caller's memory with no
    // copy between; the third read must go to the buffer, because 256 bytes would overrun the 88
    // that are left.
    EXPECT_EQ(inner->readTargets[0], bytes.data());
    EXPECT_EQ(inner->readTargets[1], bytes.data() + 256);
    EXPECT_NE(inner->readTargets[2], bytes.data() + 512) << "the last 88 bytes come through the buffer";
    EXPECT_EQ(readFrom(*reader, 168), kContent.substr(600, 168));
    EXPECT_EQ(inner->reads.size(), 3u) << "the rest of that fill is still buffered";
}

// The buffer holds 1000..1255 with the position at 1100 when each case starts.
TEST(BlockStreamReader, SeeksInsideTheBufferLeaveTheInnerStreamAlone)
{
    struct Case
    {
        int64 offset;
        int32 mode;
        int64 target;
        int32 innerSeeks;
        size_t innerReadsForNextByte;
    };
    const Case cases[] = {
        // Inside: back to the buffer's first byte, forward to its end (where the next
        // byte needs a fill, from where the inner stream already is).
        {-100, 1, 1000, 0, 0},
        {156, 1, 1256, 0, 1},
        {1030, 0, 1030, 0, 0},
        {1255, 0, 1255, 0, 0},
        // Outside: the inner stream is seeked and the buffer emptied.
        {-101, 1, 999, 1, 1},
        {157, 1, 1257, 1, 1},
        {999, 0, 999, 1, 1},
        {5000, 0, 5000, 1, 1},
    };
    for (const Case& c : cases)
    {
        Ref<CountingStream> inner(new CountingStream(kContent));
        Ref<FBlockStreamReader> reader(new FBlockStreamReader(inner.get(), 256));
        ASSERT_EQ(reader->seek(1000, 0), 1000);
        ASSERT_EQ(readFrom(*reader, 100), kContent.substr(1000, 100));
        // The set-up itself seeks and reads, so the counters are noted here and compared as
        // differences.
        const int32 seeks = inner->seeks;
        const size_t reads = inner->reads.size();

        EXPECT_EQ(reader->seek(c.offset, c.mode), c.target) << c.offset << " " << c.mode;
        EXPECT_EQ(reader->tell(), c.target);
        EXPECT_EQ(inner->seeks - seeks, c.innerSeeks) << c.offset << " " << c.mode;
        EXPECT_EQ(readFrom(*reader, 1), kContent.substr(size_t(c.target), 1)) << c.offset << " " << c.mode;
        EXPECT_EQ(inner->reads.size() - reads, c.innerReadsForNextByte) << c.offset << " " << c.mode;
        // Counted again after the read: a seek put off until the next read would pass the first
        // check and show here.
        EXPECT_EQ(inner->seeks - seeks, c.innerSeeks) << "the read found the inner stream in place";
    }
}

TEST(BlockStreamReader, RefusesTheEndWritesAndReReadsThePlaceOnFlush)
{
    Ref<CountingStream> inner(new CountingStream(kContent));
    Ref<FBlockStreamReader> reader(new FBlockStreamReader(inner.get(), 256));
    ASSERT_EQ(readFrom(*reader, 100), kContent.substr(0, 100));
    // Mode 2, relative to the end, is refused with -1 and must leave position and buffer as they
    // were.
    EXPECT_EQ(reader->seek(0, 2), -1);
    EXPECT_EQ(reader->seek(-10, 2), -1);
    EXPECT_EQ(reader->tell(), 100);
    EXPECT_EQ(reader->writeRaw("x", 1), 0);
    EXPECT_EQ(inner->writes, 0);

    // The first fill took bytes 0 to 255, so dropping the buffer moves the position from 100 to
    // 256. The 156 unread bytes are skipped unless the caller seeks back.
    reader->flush();
    EXPECT_EQ(inner->flushes, 1);
    EXPECT_EQ(reader->tell(), 256) << "the inner stream's place, behind the buffered bytes";
    EXPECT_EQ(readFrom(*reader, 10), kContent.substr(256, 10));
    EXPECT_TRUE(reader->rewind());
    EXPECT_EQ(readFrom(*reader, 10), kContent.substr(0, 10));
}

TEST(BlockStreamReader, AnswersAsItsOwnClassOfStream)
{
    Ref<CountingStream> inner(new CountingStream(kContent));
    Ref<FBlockStreamReader> reader(new FBlockStreamReader(inner.get(), 256));
    EXPECT_STREQ(reader->isA(), "FBlockStreamReader");
    // The second argument decides whether base classes count: FStream matches with true and not
    // with false.
    EXPECT_TRUE(reader->isTypeOf("FStream", true));
    EXPECT_FALSE(reader->isTypeOf("FStream", false));
    EXPECT_EQ(reader->getMetaClass(), &FStream::metaClassRecord);
}

TEST(BlockStreamReader, AClonesReadsOnByItselfAndBothLetTheInnerStreamGo)
{
    Ref<CountingStream> inner(new CountingStream(kContent));
    // The test's own reference is part of this number, so later counts are compared with it.
    const int32 references = inner->getRefCount();
    {
        Ref<FBlockStreamReader> reader(new FBlockStreamReader(inner.get(), 256));
        ASSERT_EQ(readFrom(*reader, 100), kContent.substr(0, 100));
        Ref<FBlockStreamReader> copy(reader->clone());
        // Reader and clone hold one reference each; the clone does not borrow the reader's.
        EXPECT_EQ(inner->getRefCount(), references + 2);
        EXPECT_EQ(copy->tell(), 100);
        // Turn about, each past its buffer, so that each finds the inner stream moved.
        EXPECT_EQ(readFrom(*copy, 700), kContent.substr(100, 700));
        // The reader still buffers 0 to 255 from its first read, but the clone has since moved the
        // inner stream to beyond 800. To go on at 256 the reader must put the inner stream back
        // there first.
        EXPECT_EQ(readFrom(*reader, 500), kContent.substr(100, 500));
        EXPECT_EQ(readFrom(*copy, 300), kContent.substr(800, 300));
        EXPECT_EQ(readFrom(*reader, 300), kContent.substr(600, 300));
        EXPECT_EQ(reader->tell(), 900);
        EXPECT_EQ(copy->tell(), 1100);
    }
    EXPECT_EQ(inner->getRefCount(), references);
}

} // namespace
} // namespace Quelmarsh
