/*
 * Pins down the string form byte by byte: a 32-bit count in the stream's byte order, the text's
 * bytes, a NUL and, for wide text, the UTF-8 marker after it. The write tests compare whole
 * buffers; the read tests feed hand-made ones that include further accepted forms, such as a
 * missing NUL or a leading marker. The stream position is checked too, because a reader has to end
 * where the next item starts.
 */
#include "base/fstring.h"
#include "cm/cmstringstream.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using Bytes = std::vector<uint8>;
using Testing::ByteVectorStream;

TEST(StringForm, WritesTheExactBytesOfEachWidth)
{
    struct Case
    {
        String text;
        Bytes bytes;
    };
    const Case cases[] = {
        {String(""), {0, 0, 0, 0}},
        {String(u""), {0, 0, 0, 0}},
        {String("abc"), {4, 0, 0, 0, 'a', 'b', 'c', 0}},
        {String(u"\u00e9"), {6, 0, 0, 0, 0xC3, 0xA9, 0, 0xEF, 0xBB, 0xBF}},
    };
    for (const Case& c : cases)
    {
        ByteVectorStream stream;
        EXPECT_TRUE(writeString(c.text, stream));
        EXPECT_EQ(stream.bytes, c.bytes);
    }

    ByteVectorStream stream;
    EXPECT_TRUE(writeCString(stream, nullptr));
    EXPECT_TRUE(writeCString(stream, "abc", -1));
    EXPECT_TRUE(writeUtf8String(stream, u"ab", 1));
    EXPECT_TRUE(writeCString(stream, "abc", 2)); // a part of a text still ends in a NUL
    EXPECT_EQ(stream.bytes, (Bytes{0, 0, 0,   0, 4,    0,    0,    0, 'a', 'b', 'c', 0,   5,   0,
                                   0, 0, 'a', 0, 0xEF, 0xBB, 0xBF, 3, 0,   0,   0,   'a', 'b', 0}));
}

TEST(StringForm, TheCountFollowsTheStreamsByteOrder)
{
    ByteVectorStream stream;
    stream.setByteOrder(FStreamer::kBigEndian);
    EXPECT_TRUE(writeCString(stream, "a"));
    EXPECT_EQ(stream.bytes, (Bytes{0, 0, 0, 2, 'a', 0}));
    stream.rewind();
    String text;
    EXPECT_TRUE(readString(text, stream));
    EXPECT_STREQ(text.text8(), "a");
}

TEST(StringForm, ReadsEveryAcceptedForm)
{
    struct Case
    {
        Bytes bytes;
        bool wide;
        std::u16string text;
    };
    const Case cases[] = {
        {{3, 0, 0, 0, 'a', 'b', 'c'}, false, u"abc"}, // no NUL
        {{4, 0, 0, 0, 'a', 'b', 'c', 0}, false, u"abc"},
        {{6, 0, 0, 0, 0xC3, 0xA9, 0, 0xEF, 0xBB, 0xBF}, true, u"\u00e9"},
        {{5, 0, 0, 0, 0xEF, 0xBB, 0xBF, 'a', 'b'}, true, u"ab"}, // leading marker, no NUL
        {{6, 0, 0, 0, 0xEF, 0xBB, 0xBF, 'a', 'b', 0}, true, u"ab"},
        {{0, 0, 0, 0}, false, u""},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, u""}, // -1
    };
    for (const Case& c : cases)
    {
        ByteVectorStream stream(c.bytes);
        // Old contents show that counts of 0 and -1 empty the text too.
        String text("old");
        ASSERT_TRUE(readString(text, stream)) << c.bytes.size();
        EXPECT_EQ(text.isWideString(), c.wide);
        EXPECT_EQ(std::u16string(text.text16()), c.text);
        EXPECT_EQ(stream.position, int64(c.bytes.size()));
    }
}

TEST(StringForm, RefusesLongCountsShortBytesAndBadUtf8)
{
    ByteVectorStream huge({0x51, 0xC3, 0, 0}); // 50001
    String text;
    EXPECT_FALSE(readString(text, huge));
    // The body is skipped although it is refused, which puts the position behind it at 50005.
    EXPECT_EQ(huge.position, 4 + 50001);

    ByteVectorStream largest({0x50, 0xC3, 0, 0}); // 50000, but the bytes are missing
    EXPECT_FALSE(readString(text, largest));

    ByteVectorStream shortCount({1, 0});
    EXPECT_FALSE(readString(text, shortCount));
    EXPECT_EQ(shortCount.position, 2);

    // The trailing marker has the bytes read as UTF-8, where 0xFF cannot occur.
    ByteVectorStream badUtf8({5, 0, 0, 0, 0xFF, 0, 0xEF, 0xBB, 0xBF});
    EXPECT_FALSE(readString(text, badUtf8));
}

TEST(StringForm, AFullStreamFailsTheWrite)
{
    ByteVectorStream stream;
    // Room for the count and two of the four bytes that "abc" takes with its NUL; the limit of 2
    // below cuts the count itself.
    stream.limit = 6;
    EXPECT_FALSE(writeCString(stream, "abc"));
    stream.bytes.clear();
    stream.position = 0;
    EXPECT_FALSE(writeUtf8String(stream, u"abc"));
    stream.limit = 2;
    stream.position = 0;
    EXPECT_FALSE(writeCString(stream, ""));
}

} // namespace
} // namespace Quelmarsh
