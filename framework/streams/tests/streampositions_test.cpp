// Positions near the ends of the 64-bit range, as an archive's back reference or a
// window's range from outside bytes can name them: no sum may wrap, and a read there
// gives nothing.
#include "base/fbuffer.h"
#include "base/iptr.h"
#include "framework/streams/fblockstreamreader.h"
#include "framework/streams/fbufferedstream.h"
#include "framework/streams/fbufferstream.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fstreamcounter.h"
#include "framework/streams/xml/fstreamproxy.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quelmarsh
{
namespace
{

// kBottom has no positive counterpart in int64, so code that negates it overflows just as code
// that adds a negative position to it does.
constexpr int64 kTop = std::numeric_limits<int64>::max();
constexpr int64 kBottom = std::numeric_limits<int64>::min();

// The terminating zero is left out, so "abcdef" gives a size of 6; the rewind is needed because
// writing leaves the position at the end.
IPtr<FMemoryStream> streamOf(const char* text)
{
    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    stream->writeRaw(text, int32(std::char_traits<char>::length(text)));
    stream->rewind();
    return stream;
}

TEST(StreamPositions, AMemoryStreamReadsNothingNearTheTop)
{
    // With 8 bytes requested, the end of the read passes the range for kTop and kTop - 5 but not
    // for kTop - 4096, so both kinds of sum are covered.
    for (int64 position : {kTop, kTop - 5, kTop - 4096})
    {
        auto stream = streamOf("abcdef");
        char bytes[8] = {};
        EXPECT_EQ(stream->seek(position, IBStream::kSeekSet), position);
        EXPECT_EQ(stream->readRaw(bytes, 8), 0) << position;
        EXPECT_EQ(stream->tell(), 6); // a read beyond the end puts the position there
    }
}

TEST(StreamPositions, AMemoryStreamRefusesAnEndBeyondTheRangeAndKeepsItsBytes)
{
    auto stream = streamOf("abcdef");
    stream->seek(kTop, IBStream::kSeekSet);
    EXPECT_EQ(stream->writeRaw("xyz", 3), 0);
    IPtr<FMemoryStream> source = streamOf("xyz");
    EXPECT_FALSE(stream->copyFrom(*source, 3));
    // The seek accepts a position before the first byte, so the copy itself has to refuse it.
    stream->seek(-1, IBStream::kSeekSet);
    EXPECT_FALSE(stream->copyFrom(*source, 3));
    EXPECT_TRUE(stream->isValid());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize())), "abcdef");
}

TEST(StreamPositions, AWriteWhoseEndLeavesTheRangeWritesNothing)
{
    FMemoryStream stream;
    // The end of the write would be kTop - 2^30 + 2^31 - 1, which is 2^30 - 1 past the range. Only
    // one byte backs the count, so the refusal must come before the source is read.
    stream.seek(kTop - (1 << 30), IBStream::kSeekSet);
    std::vector<uint8> bytes(1);
    // Only the end check is of interest: the count is larger than the room left.
    EXPECT_EQ(stream.writeRaw(bytes.data(), std::numeric_limits<int32>::max()), 0);
    EXPECT_EQ(stream.getSize(), 0);
}

TEST(StreamPositions, RelativeSeeksStopAtTheEndsOfTheRange)
{
    auto memory = streamOf("abc");
    memory->seek(kTop - 1, IBStream::kSeekSet);
    EXPECT_EQ(memory->seek(kTop, IBStream::kSeekCur), kTop);
    memory->seek(-2, IBStream::kSeekSet);
    EXPECT_EQ(memory->seek(kBottom, IBStream::kSeekCur), kBottom);

    FStreamCounter counter;
    counter.writeRaw(nullptr, 10);
    // The expected kTop follows from subtracting the offset from the end: 10 - kBottom is beyond
    // the range and is held at the top.
    EXPECT_EQ(counter.seek(kBottom, IBStream::kSeekEnd), kTop);
    EXPECT_EQ(counter.seek(kTop, IBStream::kSeekCur), kTop);
    // The counter still reports the 5 bytes as written, though its position can no longer advance.
    EXPECT_EQ(counter.writeRaw(nullptr, 5), 5);
    EXPECT_EQ(counter.tell(), kTop);

    Buffer buffer(8);
    FBufferStream bufferStream(buffer);
    bufferStream.writeRaw("abcd", 4);
    EXPECT_EQ(bufferStream.seek(kTop, IBStream::kSeekCur), 4); // refused: stays
    EXPECT_EQ(bufferStream.seek(kBottom, IBStream::kSeekEnd), 4);
}

TEST(StreamPositions, LayeredStreamsReadNothingBeyondTheTop)
{
    char bytes[4] = {};

    auto inner = streamOf("abcdef");
    IPtr<FBufferedStream> buffered = owned(new FBufferedStream(inner.get(), 4, true));
    buffered->seek(kTop - 2, IBStream::kSeekSet);
    EXPECT_EQ(buffered->seek(kTop, IBStream::kSeekCur), kTop);
    EXPECT_EQ(buffered->seek(kTop, IBStream::kSeekEnd), kTop);
    EXPECT_EQ(buffered->readRaw(bytes, 4), 0);
    EXPECT_EQ(buffered->writeRaw("xy", 2), -1);

    // A window whose range from outside runs past the top.
    auto source = streamOf("abcdef");
    // The window starts at source position 2, so its own positions end at kTop - 2, where the
    // source position is kTop; seeks are held there.
    IPtr<FStreamProxy> window = owned(new FStreamProxy(source.get(), 2, kTop, 0));
    EXPECT_EQ(window->seek(kTop, IBStream::kSeekSet), kTop - 2);
    EXPECT_EQ(window->readRaw(bytes, 4), 0);
    window->seek(0, IBStream::kSeekSet);
    EXPECT_EQ(window->seek(kTop, IBStream::kSeekEnd), kTop - 2);
    // Window position 1 is source position 3, where "de" begins.
    window->seek(1, IBStream::kSeekSet);
    EXPECT_EQ(window->readRaw(bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "de");

    auto readerSource = streamOf("abcdef");
    IPtr<FBlockStreamReader> reader = owned(new FBlockStreamReader(readerSource.get(), 4));
    EXPECT_EQ(reader->readRaw(bytes, 2), 2);
    EXPECT_EQ(reader->seek(kTop, IBStream::kSeekCur), kTop);
    EXPECT_EQ(reader->readRaw(bytes, 4), 0);
    // Unlike the memory stream, this reader answers a negative target with -1.
    EXPECT_EQ(reader->seek(kBottom, IBStream::kSeekSet), -1);
}

} // namespace
} // namespace Quelmarsh
