/*
 * Tests of the stream base class through an in-memory byte vector, whose position, limit and bytes
 * the tests set and inspect directly. They cover two layers: the IBStream face, which turns raw
 * results into result codes, and the helpers built on raw reads and writes, namely copying,
 * comparing, line reading and UTF-16 output. Small functions supply the input bytes and turn a
 * line buffer into a string.
 */
#include "base/fbuffer.h"
#include "base/iptr.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;

std::vector<uint8> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Fills byte i with i * 7 modulo 256, so byte 37 is 259 - 256 = 3. As 7 and 256 share no factor,
// the pattern repeats only after 256 bytes.
std::vector<uint8> bytesCountingBySeven(size_t count)
{
    std::vector<uint8> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8(i * 7);
    return bytes;
}

TEST(FStream, ReadAndWriteFaceAnswerFalseAndLeaveTheCountWhenTooLittleMoves)
{
    ByteVectorStream stream(bytesOf("ab"));
    IBStream& face = stream;
    char8 buffer[4];
    // 77 is a marker that no call here would produce, so finding it again proves that the count
    // was left alone.
    int32 count = 77;
    // A short read that moves at least one byte still succeeds: 2 of the 4 bytes asked for. Only
    // the next read, which gets nothing, answers false.
    EXPECT_EQ(face.read(buffer, 4, &count), kResultOk);
    EXPECT_EQ(count, 2);

    count = 77;
    EXPECT_EQ(face.read(buffer, 4, &count), kResultFalse);
    EXPECT_EQ(count, 77);

    // The position is 2 after the reads, so a limit of 3 leaves room for one byte. Unlike a short
    // read, a short write answers false; a write of zero bytes is complete and sets the count to
    // 0.
    stream.limit = 3;
    EXPECT_EQ(face.write("xyz", 3, &count), kResultFalse); // only one byte fits
    EXPECT_EQ(count, 77);
    EXPECT_EQ(face.write("", 0, &count), kResultOk);
    EXPECT_EQ(count, 0);
}

TEST(FStream, SeekFaceMapsUnknownModesToTheStartAndHandsOutFailures)
{
    ByteVectorStream stream(bytesOf("abcdef"));
    IBStream& face = stream;
    int64 position = 0;
    ASSERT_EQ(face.seek(4, IBStream::kSeekSet, &position), kResultOk);
    // 7 is no known mode. Counted from the start the result is 2, while counting from the current
    // position 4 would give 6.
    EXPECT_EQ(face.seek(2, 7, &position), kResultOk);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(face.seek(1, IBStream::kSeekCur, &position), kResultOk);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(face.seek(-1, IBStream::kSeekEnd, &position), kResultOk);
    EXPECT_EQ(position, 5);

    // A failed seek hands out -1 as the position but does not move the stream, which tell confirms
    // below with the earlier 5.
    EXPECT_EQ(face.seek(-10, IBStream::kSeekSet, &position), kResultFalse);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(face.tell(nullptr), kInvalidArgument);
    EXPECT_EQ(face.tell(&position), kResultOk);
    EXPECT_EQ(position, 5);
}

TEST(FStream, AnswersItsIBStreamFaceAndSharesOneCount)
{
    auto stream = owned(new ByteVectorStream);
    void* object = nullptr;
    ASSERT_EQ(stream->queryInterface(IBStream::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<IBStream*>(stream.get()));
    // queryInterface adds a reference to the same object, so the count goes to 2 and the caller
    // has to release the pointer it got.
    EXPECT_EQ(stream->getRefCount(), 2);
    static_cast<IBStream*>(object)->release();
    EXPECT_EQ(stream->getRefCount(), 1);
    EXPECT_STREQ(stream->isA(), "ByteVectorStream");
    EXPECT_TRUE(stream->isTypeOf("FStream"));
    // The test stream registers no meta class of its own, so it answers with that of FStream,
    // which has no create function.
    EXPECT_STREQ(stream->getMetaClass()->getName(), "FStream");
    EXPECT_EQ(stream->getMetaClass()->getCreateFunction(), nullptr);
}

TEST(FStream, CopyFromStopsWhereTheSourceEnds)
{
    struct Case
    {
        size_t sourceSize;
        uint32 count;
        bool complete;
    };
    // The case 100 of 300 answers false but still leaves the 100 available bytes in the target.
    // Asking for 0 bytes of an empty source counts as complete.
    for (const Case& c :
         {Case{3000, 2500, true}, Case{1024, 1024, true}, Case{100, 300, false}, Case{0, 0, true}})
    {
        ByteVectorStream source(bytesCountingBySeven(c.sourceSize));
        ByteVectorStream target;
        EXPECT_EQ(target.copyFrom(source, c.count), c.complete) << c.sourceSize << " " << c.count;
        size_t copied = std::min<size_t>(c.sourceSize, c.count);
        EXPECT_EQ(target.bytes, std::vector<uint8>(source.bytes.begin(), source.bytes.begin() + copied));
    }
}

TEST(FStream, CopyToCopiesTheWholeStreamFromItsStart)
{
    for (size_t size : {size_t(0), size_t(1024), size_t(2049)})
    {
        ByteVectorStream source(bytesCountingBySeven(size));
        // The starting position must not matter, even for size 0 where 5 lies beyond the end.
        source.position = 5;
        ByteVectorStream target;
        EXPECT_TRUE(source.copyTo(target)) << size;
        EXPECT_EQ(target.bytes, source.bytes);
    }
    ByteVectorStream source(bytesCountingBySeven(10));
    ByteVectorStream full;
    full.limit = 4;
    EXPECT_FALSE(source.copyTo(full));
}

TEST(FStream, ContentEqualsComparesFromTheStartOfBoth)
{
    ByteVectorStream a(bytesCountingBySeven(2048));
    ByteVectorStream b(bytesCountingBySeven(2048));
    a.position = 100;
    EXPECT_TRUE(a.contentEquals(b));

    ByteVectorStream prefix(bytesCountingBySeven(2047));
    // A stream that is a prefix of the other is unequal whichever side is the shorter one, so both
    // directions are checked.
    EXPECT_FALSE(a.contentEquals(prefix));
    EXPECT_FALSE(prefix.contentEquals(a));

    ByteVectorStream changed(bytesCountingBySeven(2048));
    changed.bytes[1500] ^= 1;
    EXPECT_FALSE(a.contentEquals(changed));

    ByteVectorStream empty1, empty2;
    EXPECT_TRUE(empty1.contentEquals(empty2));
}

std::string lineOf(const Buffer& line)
{
    // The zero lies one past the fill size and is not counted in it. EXPECT is used because
    // gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(line.bytes()[line.getFillSize()], 0); // the zero behind the text
    return std::string(reinterpret_cast<const char*>(line.bytes()), line.getFillSize());
}

TEST(FStream, ReadLinePassesOverEveryLineEndOfARun)
{
    ByteVectorStream stream(bytesOf("a\r\n\r\nb"));
    Buffer line;
    ASSERT_TRUE(stream.readLine(line, false));
    EXPECT_EQ(lineOf(line), "a");
    // The run of four line end bytes at offsets 1 to 4 is consumed with the line, so the position
    // is 5 and the blank line in between is never reported.
    EXPECT_EQ(stream.tell(), 5);
    ASSERT_TRUE(stream.readLine(line, false));
    EXPECT_EQ(lineOf(line), "b");
    // The last line needs no line end; only a read that starts at the end of the stream fails.
    EXPECT_EQ(stream.tell(), 6);
    EXPECT_FALSE(stream.readLine(line, false));
}

TEST(FStream, ReadLineTrimsBlanksAndTabsOnlyWhenAsked)
{
    struct Case
    {
        const char* bytes;
        bool trim;
        const char* line;
        int64 next;
    };
    // Trimming works on both ends and keeps the blank between x and y. A line end at the very
    // start gives an empty line and still succeeds, and the position always lands behind the line
    // end.
    for (const Case& c :
         {Case{"  x y \n", true, "x y", 7}, Case{"  x y \n", false, "  x y ", 7}, Case{"\t \n", true, "", 3},
          Case{"\n", false, "", 1}, Case{"\nz", false, "", 1}, Case{"tail ", true, "tail", 5}})
    {
        ByteVectorStream stream(bytesOf(c.bytes));
        Buffer line;
        ASSERT_TRUE(stream.readLine(line, c.trim)) << c.bytes;
        EXPECT_EQ(lineOf(line), c.line) << c.bytes;
        EXPECT_EQ(stream.tell(), c.next) << c.bytes;
    }
}

TEST(FStream, WriteString16WritesUnitsInMemoryOrder)
{
    ByteVectorStream stream;
    EXPECT_TRUE(stream.writeString16(u"ab", false));
    EXPECT_TRUE(stream.writeString16(u"\u00e9", true));
    // The flag adds a terminating zero unit: none after "ab", two zero bytes after the accented
    // letter. The low byte comes first, as on a little-endian host.
    EXPECT_EQ(stream.bytes, (std::vector<uint8>{0x61, 0, 0x62, 0, 0xE9, 0, 0, 0}));
}

} // namespace
} // namespace Quelmarsh
