/*
 * Checks the byte record of a user attribute from three sides: encoding and decoding again,
 * filling the data from a live attribute, and decoding damaged input. The expected bytes are
 * assembled by hand with ByteBuilder, so the layout is checked apart from the encoder. Live
 * attributes come from a registry, which takes id and name as string objects and hands back a
 * reference for owned to release.
 */
#include "media/model/io/userattributeinfo.h"

#include "base/stringobject.h"
#include "media/model/iuserattribute.h"
#include "media/model/tests/mediaiotestsupport.h"
#include "media/model/varnholdprivateattributes.h"

#include <gtest/gtest.h>

namespace Quelmarsh::MediaIO
{
namespace
{

using namespace Testing;

// Copies the builder's bytes into the list type the codec uses, so that a whole record compares in
// one step and the decoder can be fed by hand.
Structures::Int8List listOf(const Bytes& bytes)
{
    return Structures::Int8List(bytes.begin(), bytes.end());
}

TEST(UserAttributeInfo, RecordRoundTripsByteForByte)
{
    UserAttributeData data;
    data.id.raw = "Mood";
    data.displayName.raw = "Stimmung \xC3\xBC";
    data.type = 1;
    data.precision = 2;
    data.marks = UserAttributeData::kRemovedMark | UserAttributeData::kSecondMark;
    const Structures::Int8List bytes = encodeUserAttributeInfo(data);
    // The zero count after the two names is the empty metaInfo, which is written even without
    // characters because fields are found by position. Type takes four bytes, precision two and
    // marks eight; the 3 is both marks together, 1 + 2.
    EXPECT_EQ(
        bytes,
        listOf(
            ByteBuilder().text("Mood").text("Stimmung \xC3\xBC").int32(0).int32(1).int16(2).int64(3).bytes));

    const UserAttributeData back = decodeUserAttributeInfo(bytes);
    EXPECT_EQ(back.id.raw, "Mood");
    EXPECT_EQ(back.displayName.raw, "Stimmung \xC3\xBC");
    EXPECT_EQ(back.metaInfo.raw, "");
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.precision, 2);
    EXPECT_EQ(back.marks, 3);
}

TEST(UserAttributeInfo, DescribesAUserAttribute)
{
    QmMedia::VarnholdPrivateAttributes registry;
    auto id = owned(new StringObject);
    auto name = owned(new StringObject);
    id->setText8("UserNum3_Gain");
    name->setText16(u"Gain \u00e9");
    QmMedia::UserAttributeInfo info{static_cast<IString*>(name.get()), static_cast<IString*>(id.get()),
                                    QmMedia::kUserNumber, 3};
    auto attribute = owned(registry.makeUserAttribute(info));
    ASSERT_TRUE(attribute);
    attribute->setMark1(true);
    const UserAttributeData data = UserAttributeData::fromUserAttribute(*attribute);
    EXPECT_EQ(data.id.raw, "UserNum3_Gain");
    // The wide name arrives as UTF-8: U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(data.displayName.raw, "Gain \xC3\xA9");
    EXPECT_EQ(data.metaInfo.raw, "");
    EXPECT_EQ(data.type, QmMedia::kUserNumber);
    EXPECT_EQ(data.precision, 3);
    EXPECT_EQ(data.marks, UserAttributeData::kSecondMark);
}

TEST(UserAttributeInfo, MarksAreTheRemovedMarkPlusTwiceTheSecond)
{
    QmMedia::VarnholdPrivateAttributes registry;
    auto id = owned(new StringObject);
    auto name = owned(new StringObject);
    id->setText8("UserText_Mood");
    name->setText8("Mood");
    auto attribute = owned(registry.makeUserAttribute(
        {static_cast<IString*>(name.get()), static_cast<IString*>(id.get()), QmMedia::kUserText, 0}));
    ASSERT_TRUE(attribute);
    const struct
    {
        bool removed;
        bool second;
        int64 marks;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const auto& c : cases)
    {
        // Both marks are set in each pass, so one attribute serves every row without a leftover
        // from the row before.
        attribute->setRemoved(c.removed);
        attribute->setMark1(c.second);
        EXPECT_EQ(UserAttributeData::fromUserAttribute(*attribute).marks, c.marks)
            << "removed " << c.removed << ", second " << c.second;
    }
}

TEST(UserAttributeInfo, DamagedRecordsKeepDefaults)
{
    const UserAttributeData empty = decodeUserAttributeInfo({});
    EXPECT_EQ(empty.id.raw, "");
    // With no bytes to read, type keeps its default of -1, while precision and marks stay 0.
    EXPECT_EQ(empty.type, -1);
    EXPECT_EQ(empty.precision, 0);
    EXPECT_EQ(empty.marks, 0);

    // A count far beyond the bytes: the text keeps what is there, nothing more.
    const UserAttributeData cut =
        decodeUserAttributeInfo(listOf(ByteBuilder().int32(0x7FFFFFF0).chars("Mo").bytes));
    EXPECT_EQ(cut.id.raw, "Mo");
    EXPECT_EQ(cut.type, -1);

    // A negative count yields an empty text and is not taken as a huge unsigned length.
    const UserAttributeData negative = decodeUserAttributeInfo(listOf(ByteBuilder().int32(-5).bytes));
    EXPECT_EQ(negative.id.raw, "");
}

} // namespace
} // namespace Quelmarsh::MediaIO
