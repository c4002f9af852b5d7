/*
 * Checks that readPrefixedBytes delivers exactly the announced count from the current position,
 * and that a length the stream cannot supply fails without a buffer of the announced size.
 */
#include "base/fbuffer.h"
#include "framework/streams/prefixedread.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;

TEST(PrefixedRead, ReadsExactlyTheAnnouncedBytes)
{
    for (bool sizeable : {true, false})
    {
        // From position 5 this leaves one and a half steps, so a stepwise read has to end on a
        // partial step.
        std::vector<uint8> bytes(3 * kPrefixedReadStep / 2 + 5);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8(i % 253);
        ByteVectorStream stream(bytes);
        stream.sizeable = sizeable;
        stream.position = 5;
        Buffer out;
        ASSERT_TRUE(readPrefixedBytes(stream, uint32(bytes.size() - 5), out));
        EXPECT_EQ(std::vector<uint8>(out.bytes(), out.bytes() + out.getSize()),
                  std::vector<uint8>(bytes.begin() + 5, bytes.end()));

        Buffer none;
        EXPECT_TRUE(readPrefixedBytes(stream, 0, none));
        EXPECT_EQ(none.getSize(), 0u);
    }
}

TEST(PrefixedRead, ASizeableStreamRefusesALengthBeyondItsEndBeforeReading)
{
    ByteVectorStream stream({1, 2, 3, 4});
    stream.sizeable = true;
    stream.position = 1;
    Buffer out;
    // Three bytes remain after position 1, so a length of 4 is one too many.
    EXPECT_FALSE(readPrefixedBytes(stream, 4, out));
    EXPECT_EQ(stream.position, 1);
    EXPECT_EQ(out.getSize(), 0u);
}

TEST(PrefixedRead, AnotherStreamFailsAtTheShortStepWithBoundedMemory)
{
    ByteVectorStream stream(std::vector<uint8>(100, 7));
    Buffer out;
    // Only 100 bytes back an announced length of 2^31-1.
    EXPECT_FALSE(readPrefixedBytes(stream, 0x7FFFFFFF, out));
    EXPECT_LE(out.getSize(), kPrefixedReadStep);
    EXPECT_EQ(stream.position, 100);
}

} // namespace
} // namespace Quelmarsh
