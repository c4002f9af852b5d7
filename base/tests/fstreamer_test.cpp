/*
 * Checks the streamer's formats byte by byte against a stream in memory, and then reads the same
 * bytes back. Writing and reading share one position, so a test sets it to 0, or to the place it
 * wants, before it reads. Short, damaged and full streams show what a failed call returns and what
 * it leaves in its target. The size block builds on the same streamer and frames a section with
 * its length.
 */
#include "base/fstreamer.h"
#include "base/tests/vectorstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::VectorStream;
using Bytes = std::vector<uint8>;

TEST(FStreamer, IntegersFollowTheByteOrder)
{
    struct Case
    {
        int16 order;
        Bytes int32Bytes;
        Bytes boolBytes;
    };
    // A bool takes two bytes and follows the byte order like a 16-bit number, so true is 1, 0 or
    // 0, 1.
    for (const Case& test : {Case{FStreamer::kLittleEndian, {4, 3, 2, 1}, {1, 0}},
                             Case{FStreamer::kBigEndian, {1, 2, 3, 4}, {0, 1}}})
    {
        VectorStream stream;
        IBStreamer streamer(&stream, test.order);
        EXPECT_TRUE(streamer.writeInt32(0x01020304));
        EXPECT_TRUE(streamer.writeBool(true));
        Bytes expected = test.int32Bytes;
        expected.insert(expected.end(), test.boolBytes.begin(), test.boolBytes.end());
        EXPECT_EQ(expected, stream.bytes);

        stream.position = 0;
        int32 value = 0;
        bool flag = false;
        EXPECT_TRUE(streamer.readInt32(value));
        EXPECT_TRUE(streamer.readBool(flag));
        EXPECT_EQ(0x01020304, value);
        EXPECT_TRUE(flag);
    }
}

TEST(FStreamer, EveryNumberTypeRoundTripsInBothOrders)
{
    for (int16 order : {FStreamer::kLittleEndian, FStreamer::kBigEndian})
    {
        VectorStream stream;
        IBStreamer streamer(&stream, order);
        streamer.writeChar8('x');
        streamer.writeUChar8(0xFE);
        streamer.writeInt8(-3);
        streamer.writeInt8u(200);
        streamer.writeChar16(u'é');
        streamer.writeInt16(-2);
        streamer.writeInt16u(0xBEEF);
        streamer.writeInt32u(0xDEADBEEF);
        streamer.writeInt64(-5);
        streamer.writeInt64u(0x0102030405060708ull);
        streamer.writeFloat(1.5f);
        streamer.writeDouble(-2.25);
        // The sizes add up to 42 bytes, with no padding between values of different width.
        EXPECT_EQ(1u + 1 + 1 + 1 + 2 + 2 + 2 + 4 + 8 + 8 + 4 + 8, stream.bytes.size());

        stream.position = 0;
        char8 c = 0;
        uint8 uc = 0, u8 = 0;
        int8 i8 = 0;
        char16 c16 = 0;
        int16 i16 = 0;
        uint16 u16 = 0;
        uint32 u32 = 0;
        int64 i64 = 0;
        uint64 u64 = 0;
        float f = 0;
        double d = 0;
        // The reads must follow the order of the writes, since the stream holds no types. && runs
        // them left to right and stops at the first failure.
        EXPECT_TRUE(streamer.readChar8(c) && streamer.readUChar8(uc) && streamer.readInt8(i8) &&
                    streamer.readInt8u(u8) && streamer.readChar16(c16) && streamer.readInt16(i16) &&
                    streamer.readInt16u(u16) && streamer.readInt32u(u32) && streamer.readInt64(i64) &&
                    streamer.readInt64u(u64) && streamer.readFloat(f) && streamer.readDouble(d));
        EXPECT_EQ('x', c);
        EXPECT_EQ(0xFE, uc);
        EXPECT_EQ(-3, i8);
        EXPECT_EQ(200, u8);
        EXPECT_EQ(u'é', c16);
        EXPECT_EQ(-2, i16);
        EXPECT_EQ(0xBEEF, u16);
        EXPECT_EQ(0xDEADBEEFu, u32);
        EXPECT_EQ(-5, i64);
        EXPECT_EQ(0x0102030405060708ull, u64);
        EXPECT_EQ(1.5f, f);
        EXPECT_EQ(-2.25, d);
    }

    // A round trip alone would pass even if both directions swapped wrongly, so one double is
    // compared with its known bytes: 1.0 is 3FF0000000000000 in hexadecimal.
    VectorStream stream;
    IBStreamer big(&stream, FStreamer::kBigEndian);
    big.writeDouble(1.0);
    EXPECT_EQ((Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), stream.bytes);
}

TEST(FStreamer, ShortReadsLeaveDefinedTargets)
{
    VectorStream stream({0, 2, 9});
    IBStreamer streamer(&stream);
    bool flag = false;
    EXPECT_TRUE(streamer.readBool(flag));
    EXPECT_TRUE(flag); // 00 02 is not 0

    int32 value = 77;
    // Only the byte 9 is left. The read fails, sets the value to 0 and still uses up that byte, so
    // the next reads find an empty stream.
    EXPECT_FALSE(streamer.readInt32(value));
    EXPECT_EQ(0, value);
    char8 c = 'q';
    EXPECT_FALSE(streamer.readChar8(c));
    // Unlike the wider types, a failed char read leaves the old value alone.
    EXPECT_EQ('q', c);
    EXPECT_FALSE(streamer.readBool(flag));
    EXPECT_FALSE(flag);

    VectorStream five({1, 0, 2, 0, 3});
    IBStreamer arrays(&five);
    int16 values[3] = {9, 9, 9};
    // Five bytes hold two and a half elements. The third is set to 0, not left at 9 or half
    // filled.
    EXPECT_FALSE(arrays.readInt16Array(values, 3));
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(0, values[2]);
    EXPECT_TRUE(arrays.readInt16Array(values, 0));
}

TEST(FStreamer, ArraysStopAtTheFirstElementNotWritten)
{
    VectorStream stream;
    // Two elements take 8 bytes and the third would need 12. Nothing of it is written, so the size
    // stays 8 and does not reach 10.
    stream.limit = 10;
    IBStreamer streamer(&stream);
    const int32 values[3] = {1, 2, 3};
    EXPECT_FALSE(streamer.writeInt32Array(values, 3));
    EXPECT_EQ(8u, stream.bytes.size());
    EXPECT_TRUE(streamer.writeInt32Array(values, 0));

    VectorStream roundTrip;
    IBStreamer both(&roundTrip, FStreamer::kBigEndian);
    const double doubles[2] = {0.5, -8};
    EXPECT_TRUE(both.writeDoubleArray(doubles, 2));
    roundTrip.position = 0;
    double back[2] = {};
    EXPECT_TRUE(both.readDoubleArray(back, 2));
    EXPECT_EQ(0.5, back[0]);
    EXPECT_EQ(-8, back[1]);
}

TEST(FStreamer, ReadString8ReadsOneLine)
{
    // The stream holds one line for each way to end: a carriage return with line feed, a NUL, and
    // the end of the data.
    VectorStream stream({'a', 'b', 'c', '\r', '\n', 'x', 0, 'y', 'z'});
    IBStreamer streamer(&stream);
    char8 line[8];
    EXPECT_EQ(3, streamer.readString8(line, 8));
    EXPECT_STREQ("abc", line);
    // Reading x right away shows that the first call consumed both line end characters.
    EXPECT_EQ(1, streamer.readString8(line, 8));
    EXPECT_STREQ("x", line);
    EXPECT_EQ(2, streamer.readString8(line, 8)); // ends with the stream
    EXPECT_STREQ("yz", line);
    EXPECT_EQ(0, streamer.readString8(line, 8));
    EXPECT_STREQ("", line);
    EXPECT_EQ(0, streamer.readString8(nullptr, 8));
    EXPECT_EQ(0, streamer.readString8(line, 0));

    VectorStream longLine({'1', '2', '3', '4', '5'});
    IBStreamer cut(&longLine);
    char8 small[4];
    // A buffer of 4 takes 3 characters, because the terminator needs the last place.
    EXPECT_EQ(3, cut.readString8(small, 4));
    EXPECT_STREQ("123", small);

    VectorStream out;
    IBStreamer writer(&out);
    EXPECT_EQ(2, writer.writeString8("ab"));
    // The returned count includes the terminator when one is asked for: 2 + 1 = 3.
    EXPECT_EQ(3, writer.writeString8("cd", true));
    EXPECT_EQ((Bytes{'a', 'b', 'c', 'd', 0}), out.bytes);
}

TEST(FStreamer, Utf8StringsCarryAMarkOnlyWhenNeeded)
{
    struct Case
    {
        const char16* text;
        Bytes bytes;
    };
    // Plain ASCII and the empty text go without the three-byte mark EF BB BF. Other text starts
    // with it, so é becomes the mark, then C3 A9 and the NUL.
    for (const Case& test :
         {Case{u"abc", {'a', 'b', 'c', 0}}, Case{u"é", {0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0}},
          Case{u"日本", {0xEF, 0xBB, 0xBF, 0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0}}, Case{u"", {0}}})
    {
        VectorStream stream;
        IBStreamer streamer(&stream);
        EXPECT_TRUE(streamer.writeStringUtf8(test.text));
        EXPECT_EQ(test.bytes, stream.bytes);

        stream.position = 0;
        char16 back[16];
        int32 length = streamer.readStringUtf8(back, 16);
        EXPECT_EQ(std::u16string(test.text), std::u16string(back));
        // The length counts UTF-16 units without mark or terminator: the two Japanese characters
        // take six bytes but give 2.
        EXPECT_EQ(int32(std::u16string(test.text).size()), length);
    }

    VectorStream full;
    // Too small even for the mark, so the write must fail and leave nothing behind.
    full.limit = 2;
    IBStreamer refused(&full);
    EXPECT_FALSE(refused.writeStringUtf8(u"é"));
    EXPECT_TRUE(full.bytes.empty());
}

TEST(FStreamer, ReadStringUtf8StaysInsideTheBuffer)
{
    VectorStream stream({'a', 'b', 'c', 'd', 'e', 'f'}); // no NUL: the text ends with the stream
    IBStreamer streamer(&stream);
    char16 small[4] = {1, 1, 1, 1};
    // Six characters are waiting, but a buffer of 4 units leaves room for 3 and the terminator.
    EXPECT_EQ(3, streamer.readStringUtf8(small, 4));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(small));

    VectorStream one({'a', 0});
    IBStreamer single(&one);
    char16 text[4];
    EXPECT_EQ(1, single.readStringUtf8(text, 4));
    EXPECT_EQ(u'a', text[0]);
}

TEST(FStreamer, Str8IsLengthPrefixed)
{
    VectorStream stream;
    IBStreamer streamer(&stream);
    EXPECT_TRUE(streamer.writeStr8("abc"));
    // The stored length counts the terminator: 4 for three letters.
    EXPECT_EQ((Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0}), stream.bytes);
    EXPECT_EQ(8, FStreamer::getStr8Size("abc"));
    // A null text is stored as the length 0 alone, which takes 4 bytes and brings the stream from
    // 8 to 12.
    EXPECT_EQ(4, FStreamer::getStr8Size(nullptr));
    EXPECT_TRUE(streamer.writeStr8(nullptr));
    EXPECT_EQ(12u, stream.bytes.size());

    stream.position = 0;
    char8* text = streamer.readStr8();
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("abc", text);
    std::free(text);
    EXPECT_EQ(nullptr, streamer.readStr8()); // length 0

    // The length comes from the stream, so it is checked before it is used. A refused length gives
    // null and nothing to free.
    for (const Bytes& refused : {Bytes{0x01, 0x00, 0x04, 0x00, 'x'}, // 262145
                                 Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'x'}, // negative
                                 Bytes{0x05, 0x00, 0x00, 0x00, 'x'}, // more than the stream holds
                                 Bytes{0x05, 0x00}})                 // no whole length
    {
        VectorStream bad(refused);
        IBStreamer reader(&bad);
        EXPECT_EQ(nullptr, reader.readStr8());
    }

    VectorStream largest;
    IBStreamer writer(&largest);
    // The longest text that is accepted: 262143 characters and the terminator make 262144, one
    // less than the first refused length above.
    std::string big(262143, 'q');
    EXPECT_TRUE(writer.writeStr8(big.c_str()));
    largest.position = 0;
    char8* back = writer.readStr8();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(big, back);
    std::free(back);

    // The length promises three bytes including a terminator, but the third is a letter. It is
    // overwritten, so the result is always a proper C string at the price of that letter.
    VectorStream unterminated({3, 0, 0, 0, 'a', 'b', 'c'});
    IBStreamer last(&unterminated);
    char8* cut = last.readStr8();
    ASSERT_NE(nullptr, cut);
    EXPECT_STREQ("ab", cut); // the last byte is always the terminator
    std::free(cut);
}

TEST(FStreamer, SkipAndPad)
{
    VectorStream stream;
    IBStreamer streamer(&stream);
    // Padding writes zero bytes; skip passes over them without looking at their values.
    EXPECT_TRUE(streamer.pad(3));
    EXPECT_TRUE(streamer.writeChar8('z'));
    EXPECT_EQ((Bytes{0, 0, 0, 'z'}), stream.bytes);
    stream.position = 0;
    EXPECT_TRUE(streamer.skip(3));
    char8 c = 0;
    EXPECT_TRUE(streamer.readChar8(c));
    EXPECT_EQ('z', c);
    // No byte is left, so skipping reports failure.
    EXPECT_FALSE(streamer.skip(1));
}

TEST(StreamSizeBlock, SectionsKnowTheirSizeAndReadersContinueBehindThem)
{
    for (int16 order : {FStreamer::kLittleEndian, FStreamer::kBigEndian})
    {
        VectorStream stream;
        IBStreamer streamer(&stream, order);
        streamer.writeChar8('<');
        StreamSizeBlock writeBlock(streamer);
        // Leaves room for a 4-byte size, which can only be filled in once the section is complete.
        writeBlock.beginWrite();
        const uint8 ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        streamer.writeRaw(ten, 10);
        // Goes back to store the size and then returns to the end, so the next character lands
        // behind the section. The size counts the 10 data bytes and not its own 4.
        EXPECT_EQ(10, writeBlock.endWrite());
        streamer.writeChar8('>');

        Bytes size = order == FStreamer::kLittleEndian ? Bytes{10, 0, 0, 0} : Bytes{0, 0, 0, 10};
        // One character, 4 size bytes, 10 data bytes and one more character make 16.
        ASSERT_EQ(16u, stream.bytes.size());
        EXPECT_TRUE(std::equal(size.begin(), size.end(), stream.bytes.begin() + 1));

        // Steps over the opening character to the size field.
        stream.position = 1;
        StreamSizeBlock readBlock(streamer);
        EXPECT_EQ(10, readBlock.beginRead());
        uint8 three[3];
        EXPECT_EQ(3, streamer.readRaw(three, 3));
        // Only 3 of the 10 bytes were read. This jumps over the other 7, so a reader may ignore
        // data it does not know.
        readBlock.endRead();
        char8 after = 0;
        EXPECT_TRUE(streamer.readChar8(after));
        EXPECT_EQ('>', after);
    }

    VectorStream stream;
    IBStreamer streamer(&stream);
    StreamSizeBlock unused(streamer);
    // Without a matching begin, both end calls must do nothing; otherwise they would move the
    // stream or write a size into unrelated data.
    EXPECT_EQ(0, unused.endWrite());
    unused.endRead();
    EXPECT_EQ(0, stream.position);
}

TEST(IBStreamer, UsesOnlyTheStreamsCountsAndPositions)
{
    VectorStream stream({1, 2});
    IBStreamer streamer(&stream);
    uint8 out[4];
    EXPECT_EQ(2, streamer.readRaw(out, 4));
    // At the end the stream does not set its count, so the streamer must supply the 0 itself.
    EXPECT_EQ(0, streamer.readRaw(out, 4)); // the stream leaves its count alone
    EXPECT_EQ(2, streamer.tell());
    EXPECT_EQ(0, streamer.seek(0, IBStream::kSeekSet));
    // The stream's own answer is passed on without clamping: 2 bytes minus 5 gives -3.
    EXPECT_EQ(-3, streamer.seek(-5, IBStream::kSeekEnd));
    EXPECT_EQ(1, streamer.seek(-1, IBStream::kSeekEnd));

    // Without a stream, reading and writing move 0 bytes, seek answers -1 and tell answers 0.
    IBStreamer none(nullptr);
    EXPECT_EQ(0, none.readRaw(out, 1));
    EXPECT_EQ(0, none.writeRaw(out, 1));
    EXPECT_EQ(-1, none.seek(0, 0));
    EXPECT_EQ(0, none.tell());
}

} // namespace
} // namespace Quelmarsh
