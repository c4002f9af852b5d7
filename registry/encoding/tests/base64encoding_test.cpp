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
    EXPECT_EQ("", Base64Encoding::encode(nullptr, 4));
}

TEST(Base64Encoding, LongInputHasNoLineBreaks)
{
    const std::string text = encodeText(std::string(300, 'x'));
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
        {"Zm9v=mFy", "foo"}, // stops at the first "="
        {"Zg==Zm9v", "f"},   // nothing after padding counts
        {"Zm9v*mFy", "foo"}, // a character outside the alphabet ends decoding
        {"Zm9vY*==", "foo"}, // six bits make no whole byte
        {std::string("Zm\0v", 4), "f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, decodeText(c.text)) << c.text;
    EXPECT_TRUE(Base64Encoding::decode(nullptr, 4).empty());
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
