/*
 * Exercises a byte stream that works straight on a caller's vector: written bytes show up in that
 * vector, and the position moves with reads, writes and successful seeks. A small wrapper creates
 * the stream over a vector, forwards calls through its arrow operator and gives back the creation
 * reference in its destructor. The position carries over from call to call, so the steps of a test
 * depend on their order, and reading back what was written needs a seek to the start.
 */
#include "media/model/io/binarystoragestream.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh::MediaIO
{
namespace
{

using Bytes = Structures::Int8List;

// The stream with the creation reference, released at the end of the test.
struct StreamOver
{
    // The stream keeps working on this vector, so the vector must be declared before the wrapper
    // and outlive it.
    explicit StreamOver(Bytes& bytes) : stream(BinaryStorageStream::create(bytes)) {}
    ~StreamOver() { stream->release(); }
    IBStream* operator->() const { return stream; }
    IBStream* stream;
};

int64 positionOf(const StreamOver& s)
{
    int64 at = -1;
    EXPECT_EQ(s->tell(&at), kResultOk);
    return at;
}

TEST(BinaryStorageStream, WritesFromTheStartOfTheCallersVectorAndReadsItBack)
{
    // The new stream starts at position 0 although two bytes are present: three written bytes
    // replace both and add one.
    Bytes bytes{9, 9};
    StreamOver s(bytes);
    const int8 data[] = {1, 2, 3};
    int32 written = 0;
    ASSERT_EQ(s->write(data, 3, &written), kResultOk);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));

    ASSERT_EQ(s->seek(0, IBStream::kSeekSet), kResultOk);
    int8 back[5] = {};
    int32 read = 0;
    ASSERT_EQ(s->read(back, 5, &read), kResultOk);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(back[2], 3);
    // At the end nothing moves and the read still succeeds.
    ASSERT_EQ(s->read(back, 5, &read), kResultOk);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(s->read(back, -1, &read), kResultFalse);
    EXPECT_EQ(s->write(data, -1, &written), kResultFalse);
    EXPECT_EQ(bytes.size(), 3u);
}

TEST(BinaryStorageStream, SeeksWithinZeroToTheSizeAndKeepsThePositionOtherwise)
{
    Bytes bytes(10);
    StreamOver s(bytes);
    ASSERT_EQ(s->seek(4, IBStream::kSeekSet), kResultOk);

    struct Case
    {
        int64 offset;
        int32 mode;
        tresult result;
        int64 position;
    };
    // The rows share one stream and build on each other: from 10, an offset of -3 gives 7; 4 more
    // would be 11, past the size of 10, so the position stays at 7; -2 from the end then gives 8.
    const Case cases[] = {
        {10, IBStream::kSeekSet, kResultOk, 10}, // to the size: allowed
        {11, IBStream::kSeekSet, kResultFalse, 10},       {-1, IBStream::kSeekSet, kResultFalse, 10},
        {-3, IBStream::kSeekCur, kResultOk, 7},           {4, IBStream::kSeekCur, kResultFalse, 7},
        {-2, IBStream::kSeekEnd, kResultOk, 8}, // from the end
        {1, IBStream::kSeekEnd, kResultFalse, 8},         {0, 3, kResultFalse, 8},
        {INT64_MAX, IBStream::kSeekCur, kResultFalse, 8},
    };
    for (const Case& c : cases)
    {
        int64 reported = -1;
        EXPECT_EQ(s->seek(c.offset, c.mode, &reported), c.result) << c.offset << " mode " << c.mode;
        if (c.result == kResultOk)
        {
            EXPECT_EQ(reported, c.position);
        }
        EXPECT_EQ(positionOf(s), c.position) << c.offset << " mode " << c.mode;
    }
}

TEST(BinaryStorageStream, AWriteInTheMiddleOverwritesAndGrowsOnlyAsFarAsItReaches)
{
    Bytes bytes{1, 2, 3, 4};
    StreamOver s(bytes);
    const int8 two[] = {7, 8};
    ASSERT_EQ(s->seek(1, IBStream::kSeekSet), kResultOk);
    ASSERT_EQ(s->write(two, 2), kResultOk);
    EXPECT_EQ(bytes, (Bytes{1, 7, 8, 4}));
    // The position is now 3 in a vector of 4: the first byte replaces the last element, the second
    // is appended.
    ASSERT_EQ(s->write(two, 2), kResultOk);
    EXPECT_EQ(bytes, (Bytes{1, 7, 8, 7, 8}));
    EXPECT_EQ(positionOf(s), 5);
}

TEST(BinaryStorageStream, AnswersItsTwoInterfacesWithAReference)
{
    Bytes bytes;
    StreamOver s(bytes);
    void* view = nullptr;
    ASSERT_EQ(s->queryInterface(IBStream::iid, &view), kResultOk);
    EXPECT_EQ(view, s.stream);
    // Gives back the reference the query added; the one left belongs to the wrapper.
    EXPECT_EQ(s->release(), 1u);
    EXPECT_EQ(s->queryInterface(ISizeableStream::iid, &view), kNoInterface);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(s->queryInterface(FUnknown::iid, nullptr), kInvalidArgument);
}

} // namespace
} // namespace Quelmarsh::MediaIO
