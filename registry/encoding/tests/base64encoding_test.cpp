/*
 * Checks the conversion against literal tables in both directions, then long input, malformed text
 * and calls through the interface. The helpers carry bytes in std::string, so zero bytes inside a
 * value take part in the comparison.
 */
#include "registry/encoding/base64encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

std::string encodeText(const std::string& bytes)
{
    return Base64Encoding::encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string decodeText(const std::string& text)
{
    const auto bytes = Base64Encoding::decode(text.data(), text.size());
    return {bytes.begin(), bytes.end()};
}

TEST(Base64Encoding, EncodesWithPadding)
{
    // The lengths cover all three remainders of a division by three. The last row yields the
    // values 62, 63, 60 and 0, which reaches '+' and '/'; its explicit length keeps the final zero
    // byte.
    const struct
    {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.text, encodeText(c.bytes)) << c.text;
        EXPECT_EQ(c.bytes, decodeText(c.text)) << c.text;
    }
    // A null pointer gives empty text even with a count of 4, without being read.
    EXPECT_EQ("", Base64Encoding::encode(nullptr, 4));
}

TEST(Base64Encoding, LongInputHasNoLineBreaks)
{
    const std::string text = encodeText(std::string(300, 'x'));
    // 300 bytes are 100 full groups of four characters, so no padding is added.
    EXPECT_EQ(400u, text.size());
    EXPECT_EQ(std::string::npos, text.find('\n'));
    EXPECT_EQ(std::string(300, 'x'), decodeText(text));
}

TEST(Base64Encoding, DecodeStopsOrRefuses)
{
    const struct
    {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Zm9vYmF", ""},     // length not a multiple of four
        {"QUJ", ""},         // three characters
        {"Zm9v=mFy", "foo"}, // stops at the first "="
        {"Zg==Zm9v", "f"},   // nothing after padding counts
        // A character outside the alphabet keeps the reserved length: the bytes so
        // far, the partly filled byte and zero bytes.
        {"QU*=", std::string("\x41\x40\x00", 3)},
        {"Zm9v*mFy", std::string("foo\0\0\0", 6)},
        {"Zm9vY*==", std::string("foo\x60\0\0", 6)},
        {std::string("Zm\0v", 4), std::string("f\x60\0", 3)},
    };
    // Only decoding is checked here, since encoding these results would not give the malformed
    // texts back.
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, decodeText(c.text)) << c.text;
    EXPECT_TRUE(Base64Encoding::decode(nullptr, 4).empty());
}

TEST(Base64Encoding, TheConstantObjectServesTheEncodingFace)
{
    const IEncoding& encoding = kBase64Encoding;
    // The old content shows that the output is replaced, not appended to.
    std::string text = "stale";
    const std::uint8_t bytes[] = {0x41, 0x42};
    EXPECT_TRUE(encoding.encode(bytes, 2, text));
    EXPECT_EQ("QUI=", text);
    std::string decoded = "stale";
    EXPECT_TRUE(encoding.decode(text.data(), text.size(), decoded));
    EXPECT_EQ("AB", decoded);
    // A character outside the alphabet still answers true; only the bytes show that decoding ended
    // early.
    EXPECT_TRUE(encoding.decode("QU*=", 4, decoded));
    EXPECT_EQ(std::string("\x41\x40\x00", 3), decoded);
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
