/*
 * Attribute sets are written to a memory stream and read back, with the bytes compared against
 * hand-built ones where the layout matters. A set is an entry count followed by entries, each with
 * its id, its flags and then a typed value. Record lookups come in only for values sent as display
 * text, which need the attribute's converter. Damaged input must give no set at all instead of a
 * partly filled one.
 */
#include "media/model/io/attributesetcodec.h"

#include "base/stringobject.h"
#include "cm/cmrational.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/pattributes.h"
#include "media/model/tests/mediaiotestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::MediaIO
{
namespace
{

using namespace Testing;
using QmMedia::PAttributes;

// Makes a set of one entry; the caller holds the only reference to it.
IPtr<PAttributes> setWith(const char8* id, const FVariant& value, uint32 flags = 0)
{
    auto set = owned(new PAttributes);
    set->set(id, value, flags);
    return set;
}

// Returns whatever bytes were produced, even when the write failed; a test that cares about
// success passes ok.
Bytes written(PAttributes& set, QmMedia::IVarnholdAttributeRecords* records = nullptr, bool* ok = nullptr)
{
    auto stream = owned(new FMemoryStream);
    const bool result = writeAttributeSet(&set, stream.get(), records);
    if (ok) *ok = result;
    return bytesOf(*stream);
}

// Gives a null pointer when the reader refuses the bytes.
IPtr<PAttributes> readBack(Bytes& bytes, QmMedia::IVarnholdAttributeRecords* records = nullptr)
{
    auto stream = streamOver(bytes);
    return owned(readAttributeSet(stream.get(), records, nullptr));
}

TEST(AttributeSetCodec, WritesTextAndIntegerEntriesByteForByte)
{
    // The part both cases share: one entry, its id with a 32-bit length before it, and 64 bits of
    // flags.
    const Bytes head = ByteBuilder().int32(1).text("FileName").int64(0).bytes;
    auto text = setWith("FileName", FVariant("abcde"));
    // Numbers go low byte first. After the zero flags come a 16-bit type 4, a zero byte, the
    // 32-bit length 5 and the characters, with no terminator.
    Bytes expected = ByteBuilder()
                         .raw({0x01, 0, 0, 0, 0x08, 0, 0, 0})
                         .chars("FileName")
                         .raw({0, 0, 0, 0, 0, 0, 0, 0})
                         .raw({0x04, 0x00, 0x00, 0x05, 0, 0, 0})
                         .chars("abcde")
                         .bytes;
    EXPECT_EQ(written(*text), expected);

    auto integer = setWith("FileName", FVariant(int64(7)));
    Bytes integerBytes = head;
    // Type 1 in 16 bits, a zero byte, then the value 7 in 64 bits: eleven bytes after the head.
    integerBytes.insert(integerBytes.end(), {0x01, 0x00, 0x00, 0x07, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(written(*integer), integerBytes);

    auto read = readBack(expected);
    ASSERT_TRUE(read);
    FVariant value;
    ASSERT_EQ(read->get("FileName", value), kResultOk);
    EXPECT_STREQ(value.getString8(), "abcde");
    // The reader turns object sharing on in the sets it makes, though the written set never asked
    // for it.
    EXPECT_EQ(read->getSetFlags(), PAttributes::kShareObjects);
}

TEST(AttributeSetCodec, RemovedEntriesCarryNoValue)
{
    auto set = setWith("Rating", FVariant(int64(3)));
    set->remove("Rating");
    // The flag 0x20 marks the entry as removed and ends it: no type and no value follow, so a
    // reader must not look for them.
    const Bytes expected = ByteBuilder().int32(1).text("Rating").int64(0x20).bytes;
    Bytes bytes = written(*set);
    EXPECT_EQ(bytes, expected);
    auto read = readBack(bytes);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->contains("Rating"));
}

TEST(AttributeSetCodec, ValuesRoundTripInTheirOwnKinds)
{
    auto set = owned(new PAttributes);
    // Wide text that is plain ASCII comes back as 8-bit text, while the accented entry below stays
    // 16-bit.
    set->set("Ascii", FVariant(u"Pad"), 0);
    set->set("Accented", FVariant(u"Caf\xE9"), 0x8);
    set->set("Tempo", FVariant(120.5), 0);
    auto* rational = new CmRational;
    rational->set(3, 4);
    // With true the variant takes over the reference the object was created with, so nothing needs
    // releasing here.
    set->set("Signature", FVariant(static_cast<IRational*>(rational), true), 0);
    FNPath* folder = FNPath::fromNativePath(u"/Vol/Drums", kPathFolder);
    set->set("FilePath", FVariant(static_cast<FUnknown*>(folder->asInterface()), true), 0);
    auto* packed = new MediumSerializer::MemoryStream;
    packed->writeRaw("\x01\x02\x03", 3);
    set->set("RawData", FVariant(static_cast<QmMedia::IStreamable*>(packed), true), 0);
    set->set("Plain", FVariant(static_cast<IString*>(new StringObject), true), 0);

    Bytes bytes = written(*set);
    auto read = readBack(bytes);
    ASSERT_TRUE(read);
    FVariant value;
    ASSERT_EQ(read->get("Ascii", value), kResultOk);
    EXPECT_STREQ(value.getString8(), "Pad");
    ASSERT_EQ(read->get("Accented", value), kResultOk);
    EXPECT_EQ(std::u16string(value.getString16()), u"Caf\xE9");
    uint32 flags = 0;
    read->getFlags("Accented", flags);
    EXPECT_EQ(flags, 0x8u);
    ASSERT_EQ(read->get("Tempo", value), kResultOk);
    EXPECT_EQ(value.getFloat(), 120.5);
    ASSERT_EQ(read->get("Signature", value), kResultOk);
    auto* readRational = queryInterfaceOf<IRational>(value.getObject());
    ASSERT_NE(readRational, nullptr);
    EXPECT_EQ(readRational->getNumerator(), 3);
    EXPECT_EQ(readRational->getDenominator(), 4);
    // Each object asked for through queryInterfaceOf comes with a reference that the test must
    // give back.
    readRational->release();
    ASSERT_EQ(read->get("FilePath", value), kResultOk);
    auto* path = queryInterfaceOf<IPath>(value.getObject());
    ASSERT_NE(path, nullptr);
    char16 text[IPath::kPathBufferUnits] = {};
    // A start value that is no path kind, so a getKind that wrote nothing would fail the check
    // below.
    int32 kind = -1;
    path->getFullText(text);
    path->getKind(&kind);
    EXPECT_EQ(std::u16string(text), u"/Vol/Drums");
    EXPECT_EQ(kind, 1);
    path->release();
    ASSERT_EQ(read->get("RawData", value), kResultOk);
    // Packed data returns as a plain memory stream, not as the serializer's stream class that was
    // written.
    auto* stream = castToObject<FMemoryStream>(value.getObject());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(bytesOf(*stream), (Bytes{1, 2, 3}));
    // The object that cannot travel goes as type 8 kind 4 and is left out.
    EXPECT_FALSE(read->contains("Plain"));
    // Seven entries were set and one was left out.
    EXPECT_EQ(read->count(), 6);
}

TEST(AttributeSetCodec, NonTravellingObjectIsKindFour)
{
    auto set = setWith("Plain", FVariant(static_cast<IString*>(new StringObject), true));
    // The object is reduced to its type 8 and kind 4, with no data after them.
    EXPECT_EQ(written(*set), ByteBuilder().int32(1).text("Plain").int64(0).int16(8).int8(4).bytes);
}

TEST(AttributeSetCodec, LinkPathsTravelAsFilesAndForeignKindsKeepTheReaderInStep)
{
    FNPath* link = FNPath::fromNativePath(u"/Vol/alias", kPathLink);
    auto set = setWith("FilePath", FVariant(static_cast<FUnknown*>(link->asInterface()), true));
    // After type 8 and object kind 2 comes the path's own kind: 0 for a file, although the path
    // was made as a link. The text follows it.
    EXPECT_EQ(
        written(*set),
        ByteBuilder().int32(1).text("FilePath").int64(0).int16(8).int8(2).int8(0).text("/Vol/alias").bytes);

    // A peer that sends kind 2 anyway: the path is left out, the next entry reads right.
    Bytes foreign = ByteBuilder()
                        .int32(2)
                        .text("FilePath")
                        .int64(0)
                        .int16(8)
                        .int8(2)
                        .int8(2)
                        .text("/Vol/alias")
                        .text("Rating")
                        .int64(0)
                        .int16(1)
                        .int8(0)
                        .int64(5)
                        .bytes;
    auto read = readBack(foreign);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->contains("FilePath"));
    FVariant value;
    ASSERT_EQ(read->get("Rating", value), kResultOk);
    // The reader has to consume the refused path's text before it goes on; otherwise "Rating"
    // would be read from the middle of that path.
    EXPECT_EQ(value.getInt(), 5);
}

TEST(AttributeSetCodec, DisplayTextsGoThroughTheAttributesConverter)
{
    RegistryRecords records{{"Loop", QmMedia::kAttributeYesNo}};
    // A value sent as display text starts with type 0 and a zero byte, and then holds a complete
    // text value of type 4.
    auto makeBytes = [](const char8* id)
    { return ByteBuilder().int32(1).text(id).int64(0).int16(0).int8(0).int16(4).int8(0).text("Yes").bytes; };
    Bytes known = makeBytes("Loop");
    auto read = readBack(known, &records);
    ASSERT_TRUE(read);
    FVariant value;
    ASSERT_EQ(read->get("Loop", value), kResultOk);
    // The yes/no converter chosen through the record turned "Yes" into 1.
    EXPECT_EQ(value.getInt(), 1);

    // Without a record the display text cannot become a value: the set fails.
    Bytes unknown = makeBytes("Unknown");
    EXPECT_FALSE(readBack(unknown, &records));
    // The same bytes that were read above fail when there are no records to look in.
    EXPECT_FALSE(readBack(known, nullptr));

    // An empty value has no native form and no converter text: the write fails.
    auto empty = owned(new PAttributes);
    // Without this flag the set need not keep an entry whose value is empty, and there would be
    // nothing to fail on.
    empty->setSetFlags(PAttributes::kKeepEmptyValues);
    empty->set("Unknown", FVariant(), 0);
    // Starts as true so that the false below can only come from the write.
    bool ok = true;
    written(*empty, &records, &ok);
    EXPECT_FALSE(ok);
}

TEST(AttributeSetCodec, RefusesDamagedSets)
{
    // In order: no bytes; a count cut short after two of its four bytes; a negative id length; an
    // id length of 100 with five characters behind it; flags of -1; a count of two with one entry
    // present; and a text length of 0x7FFFFFFF with a single character left.
    const Bytes cases[] = {
        {},
        ByteBuilder().raw({1, 0}).bytes,
        ByteBuilder().int32(1).int32(-1).bytes,
        ByteBuilder().int32(1).int32(100).chars("short").bytes,
        ByteBuilder().int32(1).text("Rating").int64(-1).bytes,
        ByteBuilder().int32(2).text("Rating").int64(0x20).bytes,
        ByteBuilder().int32(2).text("Name").int64(0).int16(4).int8(0).int32(0x7FFFFFFF).chars("x").bytes,
    };
    // Each case is copied because readBack takes its bytes by non-const reference.
    for (Bytes bytes : cases)
        EXPECT_FALSE(readBack(bytes)) << bytes.size();
}

} // namespace
} // namespace Quelmarsh::MediaIO
