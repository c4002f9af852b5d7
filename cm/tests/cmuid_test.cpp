/*
 * Checks CmUID's two text forms, its archive form and its equality. The hex form has 32 digits in
 * byte order and is also what store writes and restore reads; the short form has 26 digits of up
 * to five bits, taken from the bytes in another order. The helpers build and read these forms so
 * that a test can compare plain strings.
 */
#include "cm/cmuid.h"

#include "base/fstring.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::TestArchive;

CmUID ascending()
{
    CmUID id;
    for (int i = 0; i < 16; ++i)
        id.bytes()[i] = uint8(i);
    return id;
}

std::string hexOf(const CmUID& id)
{
    String text;
    id.toString(text);
    return text.text8();
}

std::string shortOf(const CmUID& id)
{
    String text;
    id.toShortString(text);
    return text.text8();
}

// The string form of an 8-bit text: count with the NUL, the bytes, the NUL.
std::vector<uint8> stringForm(const std::string& text)
{
    // The count is put in one byte, so the text may have at most 254 characters.
    std::vector<uint8> bytes{uint8(text.size() + 1), 0, 0, 0};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// id comes by value and is the starting state: bytes that the text does not reach keep what the
// caller put there.
CmUID restoredFrom(const std::string& text, CmUID id)
{
    ByteVectorStream in(stringForm(text));
    TestArchive reader(&in, 0, nullptr);
    EXPECT_TRUE(id.restore(&reader));
    return id;
}

TEST(CmUID, StoresItsHexFormAndReadsItBack)
{
    CmUID id = ascending();
    EXPECT_EQ(hexOf(id), "000102030405060708090A0B0C0D0E0F");

    ByteVectorStream out;
    TestArchive writer(&out, 1, nullptr);
    EXPECT_TRUE(id.store(&writer));
    EXPECT_EQ(out.bytes, stringForm("000102030405060708090A0B0C0D0E0F"));

    EXPECT_TRUE(restoredFrom("000102030405060708090A0B0C0D0E0F", CmUID()).isEqual(&id));
}

TEST(CmUID, DecodesHexTextPairByPairIntoTheLeadingBytes)
{
    CmUID filled;
    for (int i = 0; i < 16; ++i)
        filled.bytes()[i] = 0x55;

    struct Case
    {
        const char* text;
        uint8 byte0;
        uint8 byte1;
    };
    // A digit without a partner fills the high half, so "ABC" gives AB C0. A character that is no
    // hex digit counts as 0, so "zz9" gives 00 90.
    const Case cases[] = {
        {"0a", 0x0A, 0x55},  {"A0", 0xA0, 0x55},  {"a0", 0xA0, 0x55},
        {"ABC", 0xAB, 0xC0}, {"zz9", 0x00, 0x90}, {"", 0x55, 0x55},
    };
    for (const Case& c : cases)
    {
        CmUID id = restoredFrom(c.text, filled);
        EXPECT_EQ(id.bytes()[0], c.byte0) << c.text;
        EXPECT_EQ(id.bytes()[1], c.byte1) << c.text;
        for (int i = 2; i < 16; ++i)
            EXPECT_EQ(id.bytes()[i], 0x55) << c.text << " byte " << i;
    }

    // Only the first 32 characters count.
    CmUID id;
    id.setFromHexText("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF12");
    EXPECT_EQ(hexOf(id), std::string(32, 'F'));
}

TEST(CmUID, ShortFormPacksTheReorderedBitsFiveAtATime)
{
    EXPECT_EQ(shortOf(CmUID()), std::string(26, '0'));
    CmUID third;
    // The lowest bit of byte 3 is the first bit of the short form, so the first digit is 1.
    third.bytes()[3] = 0x01;
    EXPECT_EQ(shortOf(third), "1" + std::string(25, '0'));
    CmUID last;
    last.bytes()[15] = 0x80; // the very last bit: bit 2 of the 26th digit
    EXPECT_EQ(shortOf(last), std::string(25, '0') + "4");
    CmUID full;
    for (int i = 0; i < 16; ++i)
        full.bytes()[i] = 0xFF;
    // 25 digits take 125 of the 128 bits; the last one holds three, hence 7 instead of V.
    EXPECT_EQ(shortOf(full), std::string(25, 'V') + "7");

    for (int round = 0; round < 50; ++round)
    {
        // Random ids exercise bytes and bit positions that the fixed cases leave out.
        CmUID id;
        ASSERT_TRUE(id.generate());
        CmUID back;
        back.fromShortString(shortOf(id).c_str());
        EXPECT_TRUE(back.isEqual(&id)) << hexOf(id);
    }
}

// Same bytes, another class.
class OtherId : public CmObject, public FUID
{
public:
    QM_DECLARE_CLASS(OtherId, CmObject)
};

TEST(CmUID, EqualOnlyToACmUIDWithTheSameBytes)
{
    CmUID id = ascending();
    CmUID same = ascending();
    CmUID other;
    // Its bytes equal those of id, so only the class can make isEqual fail.
    OtherId foreign;
    for (int i = 0; i < 16; ++i)
        foreign.bytes()[i] = uint8(i);

    EXPECT_TRUE(id.isEqual(&same));
    EXPECT_FALSE(id.isEqual(&other));
    EXPECT_FALSE(id.isEqual(&foreign));
    EXPECT_FALSE(id.isEqual(nullptr));

    CmUID* copy = id.clone();
    EXPECT_TRUE(copy->isEqual(&id));
    EXPECT_NE(copy, &id);
    copy->release();
    EXPECT_STREQ(id.getMetaClass()->getName(), "CmUID");
    EXPECT_TRUE(id.isTypeOf("CmObject", true));
}

} // namespace
} // namespace Quelmarsh
