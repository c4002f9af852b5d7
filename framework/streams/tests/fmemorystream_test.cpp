/*
 * Pins down how FMemoryStream manages its block, position and size, with streams that own their
 * memory and with views over a caller's bytes. Most tests write a short text, move the position
 * and compare the content with values worked out by hand. ByteVectorStream stands at the other end
 * of copies and, through TestArchive, of storing and restoring. The last test reaches the stream
 * through the class factory and its interfaces.
 */
#include "framework/streams/fmemorystream.h"

#include "base/classfactory.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::TestArchive;

// Takes the whole content whatever the position is. The explicit length keeps zero bytes, at which
// a plain C string would end.
std::string contentOf(const FMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.getData()), size_t(stream.getSize()));
}

// Checks from up to but not including to, which must not exceed the stream's size.
bool allZero(const FMemoryStream& stream, int64 from, int64 to)
{
    for (int64 i = from; i < to; ++i)
        if (stream.getData()[i] != 0) return false;
    return true;
}

// Dirties a fresh block, so that bytes the stream fails to clear show up.
void dirtyBlock(FMemoryStream& stream, int64 bytes)
{
    std::vector<uint8> junk(size_t(bytes), 0xAB);
    stream.writeRaw(junk.data(), int32(bytes));
    // Relies on clear() keeping the block for the next writes; setSize(0) would not do here, since
    // it gives the block up.
    stream.clear();
}

// A stream has no block until something is written. One byte then takes 4096, and 4097 bytes take
// two steps, 8192.
TEST(FMemoryStream, GrowsInWholeStepsOfFourKilobytes)
{
    FMemoryStream stream;
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_TRUE(stream.isValid());

    uint8 one = 7;
    EXPECT_EQ(stream.writeRaw(&one, 1), 1);
    EXPECT_EQ(stream.getCapacity(), 4096);
    EXPECT_EQ(stream.getSize(), 1);

    FMemoryStream large;
    std::vector<uint8> bytes(4097, 1);
    EXPECT_EQ(large.writeRaw(bytes.data(), 4097), 4097);
    EXPECT_EQ(large.getCapacity(), 8192);
    EXPECT_EQ(large.getSize(), 4097);

    large.setSize(10);
    EXPECT_EQ(large.getCapacity(), 8192); // never shrinks while sizing
    EXPECT_EQ(large.getSize(), 10);
    // Zero is the exception to keeping the capacity: the block is released and the position
    // returns to 0.
    large.setSize(0);
    EXPECT_EQ(large.getData(), nullptr);
    EXPECT_EQ(large.getCapacity(), 0);
    EXPECT_EQ(large.tell(), 0);
}

// A view can be read and written within its 8 bytes, but nothing may make it longer. Asking for 10
// bytes therefore reads 8, and a write at the end stores nothing and marks the stream as not
// valid.
TEST(FMemoryStream, AViewReadsTheCallersBytesAndRefusesToGrow)
{
    uint8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FMemoryStream view(block, 8);
    uint8 target[10] = {};
    EXPECT_EQ(view.readRaw(target, 10), 8);
    EXPECT_EQ(std::memcmp(target, block, 8), 0);

    uint8 one = 9;
    EXPECT_EQ(view.seek(8, IBStream::kSeekSet), 8);
    EXPECT_EQ(view.writeRaw(&one, 1), 0);
    EXPECT_FALSE(view.isValid());
    EXPECT_EQ(view.setStreamSize(20), FMemoryStream::kAllocationFailed);
    EXPECT_EQ(view.getData(), block); // the caller's memory, untouched
    EXPECT_EQ(view.getSize(), 8);
    EXPECT_EQ(block[7], 8);
    EXPECT_FALSE(view.truncate());

    // Handing out the content never hands out the caller's block.
    FMemoryStream other(block, 8);
    // The view hands out a copy that the caller has to release with free(), after which the stream
    // is empty and counts as owning its memory again.
    uint8* detached = other.detachData();
    ASSERT_NE(detached, nullptr);
    EXPECT_NE(detached, block);
    EXPECT_EQ(std::memcmp(detached, block, 8), 0);
    std::free(detached);
    EXPECT_EQ(other.getData(), nullptr);
    EXPECT_TRUE(other.ownsMemory());
}

// A seek from the end is held at the end, so 3 plus 5 stays 3, where FFileStream would go beyond.
// An absolute seek is not checked at all: 100 and -4 are both accepted, and the next transfer
// deals with them.
TEST(FMemoryStream, SeekFromTheEndStopsThereAndReadsBeyondReturnToIt)
{
    FMemoryStream stream;
    stream.writeRaw("abc", 3);
    EXPECT_EQ(stream.seek(5, IBStream::kSeekEnd), 3);
    EXPECT_EQ(stream.seek(-1, IBStream::kSeekEnd), 2);
    EXPECT_EQ(stream.seek(1, 7), 2); // unknown mode: stays

    uint8 byte = 0;
    EXPECT_EQ(stream.seek(100, IBStream::kSeekSet), 100);
    // Reading beyond the end gives nothing and pulls the position back to the size, 3.
    EXPECT_EQ(stream.readRaw(&byte, 1), 0);
    EXPECT_EQ(stream.tell(), 3);

    // At a negative position both reading and writing move nothing, so no byte before the block is
    // touched.
    EXPECT_EQ(stream.seek(-4, IBStream::kSeekSet), -4);
    EXPECT_EQ(stream.readRaw(&byte, 1), 0);
    EXPECT_EQ(stream.writeRaw("z", 1), 0);
    EXPECT_EQ(contentOf(stream), "abc");
}

TEST(FMemoryStream, BytesThatGrowthExposesReadAsZero)
{
    FMemoryStream stream;
    // The 200 junk bytes cover the whole range up to 150 that is checked below. In a fresh block
    // the bytes might be zero by chance, and the test would prove nothing.
    dirtyBlock(stream, 200);
    stream.writeRaw("abc", 3);
    stream.seek(100, IBStream::kSeekSet);
    EXPECT_EQ(stream.writeRaw("x", 1), 1);
    EXPECT_EQ(stream.getSize(), 101);
    EXPECT_TRUE(allZero(stream, 3, 100));
    EXPECT_EQ(stream.getData()[100], 'x');

    // A write of nothing past the end still extends the size to the position.
    stream.seek(150, IBStream::kSeekSet);
    EXPECT_EQ(stream.writeRaw("y", 0), 0);
    EXPECT_EQ(stream.getSize(), 150);
    EXPECT_TRUE(allZero(stream, 101, 150));

    // Shrinking to 5 leaves "fghij" in the block, so growing back to 10 must clear those bytes
    // rather than show them again.
    FMemoryStream sized;
    sized.writeRaw("abcdefghij", 10);
    sized.setSize(5);
    sized.setSize(10);
    EXPECT_EQ(contentOf(sized), std::string("abcde\0\0\0\0\0", 10));

    // Growth past the block keeps the content and clears the rest.
    FMemoryStream grown;
    // Fills the whole first step with junk. The move to 8192 bytes must clear both the junk after
    // "ab" and the new room, up to the size of 5000.
    dirtyBlock(grown, 4096);
    grown.writeRaw("ab", 2);
    grown.setSize(5000);
    EXPECT_EQ(grown.getCapacity(), 8192);
    EXPECT_EQ(contentOf(grown).substr(0, 2), "ab");
    EXPECT_TRUE(allZero(grown, 2, 5000));
}

TEST(FMemoryStream, CopyFromSetsTheSizeToExactlyThePositionPlusTheCount)
{
    FMemoryStream source;
    source.writeRaw("0123456789", 10);
    source.seek(2, IBStream::kSeekSet);

    FMemoryStream target;
    target.writeRaw("ABCDEFGHIJKLMNOP", 16);
    target.seek(1, IBStream::kSeekSet);
    // Four bytes from source position 2 go to target position 1. The size becomes 1 + 4 = 5, which
    // cuts off the rest of the 16 letters, and the source moves on to 6.
    EXPECT_TRUE(target.copyFrom(source, 4));
    EXPECT_EQ(contentOf(target), "A2345");
    EXPECT_EQ(source.tell(), 6);

    // More than the source holds: the copied part is kept, the answer is false.
    EXPECT_FALSE(target.copyFrom(source, 10));
    // The target stood at 5 and 10 bytes were asked for, so the size is 15 although the source had
    // just "6789" left. Those end at 9, and the remaining six bytes are zero.
    EXPECT_EQ(target.getSize(), 15);
    EXPECT_EQ(contentOf(target).substr(0, 9), "A23456789");
    EXPECT_TRUE(allZero(target, 9, 15));

    // From a stream of another kind the general copy runs.
    ByteVectorStream other(std::vector<uint8>{'x', 'y', 'z'});
    FMemoryStream fromOther;
    EXPECT_TRUE(fromOther.copyFrom(other, 3));
    EXPECT_EQ(contentOf(fromOther), "xyz");
}

TEST(FMemoryStream, CopyToClonesAndAssignmentsCarryTheWholeContent)
{
    FMemoryStream stream;
    stream.setByteOrder(FStreamer::kBigEndian);
    stream.writeRaw("hello", 5);

    ByteVectorStream out;
    EXPECT_TRUE(stream.copyTo(out));
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "hello");
    // The stream stood at 5 before the copy, yet all five bytes went out: copyTo takes the content
    // from the start and leaves the position there.
    EXPECT_EQ(stream.tell(), 0);

    FMemoryStream* copy = stream.clone();
    EXPECT_NE(copy->getData(), stream.getData());
    EXPECT_EQ(contentOf(*copy), "hello");
    // The original stands at 0 by now, so the position is not copied: a clone starts at the end of
    // its content, ready for appending. Assignment does the same below.
    EXPECT_EQ(copy->tell(), 5);
    EXPECT_EQ(copy->getByteOrder(), FStreamer::kBigEndian);
    copy->release();

    uint8 block[3] = {'a', 'b', 'c'};
    FMemoryStream view(block, 3);
    FMemoryStream assigned;
    assigned = view;
    // Assigning from a view makes a real copy, so the target does not depend on how long the
    // caller's block lives.
    EXPECT_TRUE(assigned.ownsMemory());
    EXPECT_NE(assigned.getData(), block);
    EXPECT_EQ(contentOf(assigned), "abc");
    EXPECT_EQ(assigned.tell(), 3);

    FMemoryStream moved;
    moved = std::move(stream);
    EXPECT_EQ(contentOf(moved), "hello");
    // The block moves over without a copy and leaves the source an empty stream that owns its
    // memory.
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_TRUE(stream.ownsMemory());
}

// Truncating cuts the size to the position, 4, and shrinks the block to exactly that, not to a
// whole step of 4096. detachData then passes the block to the caller, who must free() it.
TEST(FMemoryStream, TruncateDropsSpareRoomAndDetachLeavesItEmpty)
{
    FMemoryStream stream;
    stream.writeRaw("abcdef", 6);
    stream.seek(4, IBStream::kSeekSet);
    EXPECT_TRUE(stream.truncateToPosition());
    EXPECT_EQ(stream.getCapacity(), 4);
    EXPECT_EQ(contentOf(stream), "abcd");

    uint8* block = stream.detachData();
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    std::free(block);
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_EQ(stream.getSize(), 0);
}

TEST(FMemoryStream, StoresTheCountAndTheBytes)
{
    FMemoryStream stream;
    stream.writeRaw("hi!", 3);
    ByteVectorStream out;
    TestArchive writer(&out, 1, nullptr);
    EXPECT_TRUE(stream.store(&writer));
    // The count comes first as four bytes, lowest byte first, and then the content. An empty
    // stream still writes its count, so a reader finds one in either case.
    EXPECT_EQ(out.bytes, (std::vector<uint8>{3, 0, 0, 0, 'h', 'i', '!'}));

    ByteVectorStream in(out.bytes);
    TestArchive reader(&in, 0, nullptr);
    FMemoryStream restored;
    // Longer than what is restored, so any leftover of the old content would show. The position
    // ends at 0, ready for reading.
    restored.writeRaw("old content", 11);
    EXPECT_TRUE(restored.restore(&reader));
    EXPECT_EQ(contentOf(restored), "hi!");
    EXPECT_EQ(restored.tell(), 0);

    FMemoryStream empty;
    ByteVectorStream emptyOut;
    TestArchive emptyWriter(&emptyOut, 1, nullptr);
    EXPECT_TRUE(empty.store(&emptyWriter));
    EXPECT_EQ(emptyOut.bytes, (std::vector<uint8>{0, 0, 0, 0}));
}

// The old content may be given up only once the new content is known to be there. A count of 0
// succeeds and still changes nothing. A count of 9 with two bytes behind it fails the same way
// whether or not the input is sizeable. None of these failures marks the stream as not valid,
// unlike a refused growth.
TEST(FMemoryStream, RestoreKeepsTheContentForAZeroOrAnOverlongCount)
{
    struct Case
    {
        const char* name;
        std::vector<uint8> bytes;
        bool sizeable;
        bool result;
    };
    const Case cases[] = {
        {"count 0", {0, 0, 0, 0, 'x'}, false, true},
        {"count beyond a sized stream", {9, 0, 0, 0, 'a', 'b'}, true, false},
        {"count beyond a plain stream", {9, 0, 0, 0, 'a', 'b'}, false, false},
        {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false, false},
        {"no count", {1, 0}, false, false},
    };
    for (const Case& c : cases)
    {
        ByteVectorStream in(c.bytes);
        in.sizeable = c.sizeable;
        TestArchive reader(&in, 0, nullptr);
        FMemoryStream stream;
        stream.writeRaw("kept", 4);
        EXPECT_EQ(stream.restore(&reader), c.result) << c.name;
        EXPECT_EQ(contentOf(stream), "kept") << c.name;
        EXPECT_TRUE(stream.isValid()) << c.name;
    }
}

TEST(FMemoryStream, AnswersItsFacesAndIsCreatedByTheMarkerId)
{
    // The marker interface's id serves as the class id here; further down the class name leads to
    // the same class.
    FUnknown* created = ClassFactory::instance()->createObject(&IMemoryStream::iid);
    ASSERT_NE(created, nullptr);
    auto* stream = castToObject<FMemoryStream>(created);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->getSize(), 0);

    auto* sizeable = queryInterfaceOf<ISizeableStream>(created);
    auto* bytes = queryInterfaceOf<IBStream>(created);
    auto* marker = queryInterfaceOf<IMemoryStream>(created);
    ASSERT_NE(sizeable, nullptr);
    ASSERT_NE(bytes, nullptr);
    ASSERT_NE(marker, nullptr);

    int32 written = 0;
    EXPECT_EQ(bytes->write("abcd", 4, &written), kResultOk);
    int64 size = 0;
    EXPECT_EQ(sizeable->getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 4);
    // Sizes the object through one interface and checks it through the class pointer, since all of
    // them lead to the same stream.
    EXPECT_EQ(sizeable->setStreamSize(2), kResultOk);
    EXPECT_EQ(stream->getSize(), 2);

    marker->release();
    bytes->release();
    sizeable->release();
    // Each queried interface held a reference and has released it, so the count must reach 0 here.
    // A leaked reference would show as a larger number. The pointer from castToObject holds none
    // and ends with the object.
    EXPECT_EQ(created->release(), 0u);

    FUnknown* byName = ClassFactory::instance()->createObject("FMemoryStream");
    ASSERT_NE(castToObject<FMemoryStream>(byName), nullptr);
    byName->release();
    EXPECT_STREQ(FMemoryStream().isA(), "FMemoryStream");
    EXPECT_TRUE(FMemoryStream().isTypeOf("FStream", true));
}

} // namespace
} // namespace Quelmarsh
