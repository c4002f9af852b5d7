/*
 * Tests of two stream adapters. The proxy shows a window of a shared source stream, given by
 * start, length and mode, and keeps its own position inside it; the other adapter wraps a foreign
 * IBStream and holds a reference to it. The source bytes equal their offsets modulo 256, so a
 * value read tells where in the source it came from.
 */
#include "base/classfactory.h"
#include "base/iptr.h"
#include "framework/streams/tests/xmltestsupport.h"
#include "framework/streams/xml/fibstream.h"
#include "framework/streams/xml/fstreamproxy.h"
#include "framework/streams/xml/ixmlmodule.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;

std::vector<uint8> countingBytes(size_t count)
{
    std::vector<uint8> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8(i);
    return bytes;
}

class WindowStream : public testing::Test
{
protected:
    IPtr<ByteVectorStream> source = owned(new ByteVectorStream(countingBytes(1000)));
};

TEST_F(WindowStream, ReadsStopAtTheWindowEnd)
{
    FStreamProxy window(source, 100, 10, 0);
    uint8 buffer[50] = {};
    // Only the 10 bytes of the window are delivered, with values 100 to 109 from source offsets
    // 100 to 109.
    EXPECT_EQ(window.readRaw(buffer, 50), 10);
    EXPECT_EQ(buffer[0], 100);
    EXPECT_EQ(buffer[9], 109);
    EXPECT_EQ(window.tell(), 10);
    EXPECT_EQ(window.readRaw(buffer, 50), 0);
}

TEST_F(WindowStream, SeeksAreClampedToTheWindow)
{
    FStreamProxy window(source, 100, 10, 0);
    // The cases run in order on one window, so the relative ones start where the previous case
    // ended: 3 + 2 = 5, then 5 - 9 is held at 0. The unknown mode 9 leaves the position at 0
    // instead of going to 7.
    const struct
    {
        int64 offset;
        int32 mode;
        int64 position;
    } cases[] = {
        {-4, IBStream::kSeekEnd, 6},
        {-5, IBStream::kSeekSet, 0},
        {25, IBStream::kSeekSet, 10},
        {3, IBStream::kSeekSet, 3},
        {2, IBStream::kSeekCur, 5},
        {-9, IBStream::kSeekCur, 0},
        {7, 9, 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(window.seek(test.offset, test.mode), test.position) << test.offset << " " << test.mode;

    window.seek(4, IBStream::kSeekSet);
    uint8 byte = 0;
    // Window position 4 is source offset 100 + 4, hence the value 104.
    EXPECT_EQ(window.readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, 104);
}

TEST_F(WindowStream, UnboundedWindowReachesTheSourceEnd)
{
    FStreamProxy window(source, 100, FStreamProxy::kUnbounded, 0);
    std::vector<uint8> buffer(2000);
    // Without a length the window runs to the end of the source: 1000 - 100 = 900 bytes. The end
    // is found for seeking too, although the size is reported as -1 with a successful result.
    EXPECT_EQ(window.readRaw(buffer.data(), 2000), 900);
    EXPECT_EQ(window.seek(-10, IBStream::kSeekEnd), 890);

    int64 size = 0;
    ISizeableStream& sizeable = window;
    EXPECT_EQ(sizeable.getStreamSize(size), kResultOk);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(sizeable.setStreamSize(5), XmlResults::kNotImplemented);
}

TEST_F(WindowStream, WritesStayInsideTheWindowAndSharedSourcesKeepTheirPlaces)
{
    FStreamProxy first(source, 10, 4, 0);
    FStreamProxy second(source, 20, 4, 0);
    EXPECT_EQ(first.writeRaw("abcdef", 6), 4);
    uint8 byte = 0;
    // The first window has just used the same source at offsets 10 to 13, so the second must seek
    // to its own place before reading; otherwise it would get 14 and not 20.
    EXPECT_EQ(second.readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, 20);
    EXPECT_EQ(first.tell(), 4);
    EXPECT_EQ(source->bytes[10], 'a');
    EXPECT_EQ(source->bytes[13], 'd');
    // The byte right behind the window keeps its old value, so the cut-off write did not spill
    // over.
    EXPECT_EQ(source->bytes[14], 14);

    FStreamProxy* copy = second.clone();
    // A clone takes over the position, so its first read gives source offset 20 + 1.
    EXPECT_EQ(copy->tell(), 1);
    EXPECT_EQ(copy->readRaw(&byte, 1), 1);
    EXPECT_EQ(byte, 21);
    copy->release();
}

TEST_F(WindowStream, WithoutSourceEveryOperationFails)
{
    // Creation by class name gives a proxy without a source. The smart pointer keeps the object
    // alive while the plain pointer below is used.
    IPtr<FUnknown> made = owned(ClassFactory::instance()->createObject("FStreamProxy"));
    auto* window = castToObject<FStreamProxy>(made);
    ASSERT_NE(window, nullptr);
    uint8 buffer[4];
    EXPECT_EQ(window->readRaw(buffer, 4), -1);
    EXPECT_EQ(window->writeRaw(buffer, 4), -1);
    EXPECT_EQ(window->seek(0, IBStream::kSeekSet), -1);
    EXPECT_EQ(window->tell(), -1);
    int64 size = 0;
    EXPECT_EQ(window->getStreamSize(size), XmlResults::kInternalError);
}

TEST_F(WindowStream, TakesTheSourceFileTypeAndByteOrder)
{
    source->setFileType(FFileType::textFile());
    source->setByteOrder(FStreamer::kBigEndian);
    FStreamProxy window(source, 0, 10, 3);
    EXPECT_TRUE(window.getFileType().equals(FFileType::textFile()));
    EXPECT_EQ(window.getByteOrder(), FStreamer::kBigEndian);
    EXPECT_EQ(window.getMode(), 3);
    EXPECT_TRUE(window.isTypeOf("FStream"));
}

TEST(FIBStream, AdaptsAPluginStreamAndHoldsItWhileItLives)
{
    Testing::ForeignStream foreign;
    foreign.inner.bytes = {1, 2, 3};
    {
        IPtr<FIBStream> adapter = owned(new FIBStream(&foreign));
        // The foreign stream starts with one reference, and each adapter adds one of its own. It
        // lives on the stack, so the count has to be back at 1 once the adapters are gone.
        EXPECT_EQ(foreign.references, 2);
        EXPECT_TRUE(adapter->isTypeOf("FStream"));
        uint8 buffer[4] = {};
        EXPECT_EQ(adapter->readRaw(buffer, 4), 3);
        EXPECT_EQ(adapter->tell(), 3);
        EXPECT_TRUE(adapter->rewind());

        IPtr<FIBStream> copy = owned(adapter->clone());
        EXPECT_EQ(foreign.references, 3);
        // Dropping the first adapter must not cut off the copy. The rewind above moved the shared
        // foreign stream, so the copy reads the first byte, 1.
        adapter = nullptr;
        EXPECT_EQ(copy->readRaw(buffer, 1), 1);
        EXPECT_EQ(buffer[0], 1);
    }
    EXPECT_EQ(foreign.references, 1);

    FIBStream empty(nullptr);
    uint8 byte = 0;
    // Without a stream, reading and tell give 0 here, not the -1 of the proxy.
    EXPECT_EQ(empty.readRaw(&byte, 1), 0);
    EXPECT_EQ(empty.tell(), 0);
    EXPECT_FALSE(empty.rewind());
}

} // namespace
} // namespace Quelmarsh
