/*
 * Packs collected values into memory streams, wraps them with an id and a type in an attribute
 * set, and reads that set back as a list of variants. The type selects which of the collected sets
 * is packed; on reading, the id is looked up in the attribute records, so these are attached
 * before readBinary. A single unreadable text keeps an empty slot, whereas an unreadable set gives
 * no list. The last test covers the stream's own format.
 */
#include "media/model/io/variantlistserializer.h"

#include "media/model/io/binarystoragestream.h"
#include "media/model/io/collectedvalues.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/wirevalues.h"
#include "media/model/pattributes.h"
#include "media/model/referencelistadapter.h"
#include "media/model/tests/mediaiotestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::MediaIO
{
namespace
{

using namespace Testing;

// The set the database hands back for one value collection.
Structures::Int8List packedSet(MediumSerializer::MemoryStream* values, const char8* id, int64 type)
{
    auto set = owned(new QmMedia::PAttributes);
    // The true flag hands the caller's reference to the variant, so the caller must not release
    // values afterwards.
    set->set("RawVariants", FVariant(static_cast<QmMedia::IStreamable*>(values), true), 0);
    set->set("RawAttrId", FVariant(id), 0);
    set->set("RawAttrType", FVariant(type), 0);
    Structures::Int8List bytes;
    auto serializer = owned(new VariantListSerializer);
    EXPECT_EQ(serializer->writeBinary(set, owned(BinaryStorageStream::create(bytes)).get()), kResultOk);
    return bytes;
}

IPtr<QmMedia::ITList<FVariant>> readValues(RegistryRecords& records, Structures::Int8List& bytes)
{
    auto serializer = owned(new VariantListSerializer);
    serializer->setAttributeRecords(&records);
    return owned(serializer->readBinary(owned(BinaryStorageStream::create(bytes)).get()));
}

TEST(PackCollectedValues, WritesTheSetOfTheTypeWithoutEmptyTexts)
{
    CollectedValues values;
    // Type 0 selects the texts, so the integers filled in below must not show up in the first
    // stream. Type 2 later selects them without refilling anything.
    values.type = 0;
    values.texts = std::make_unique<std::set<std::string>>(std::set<std::string>{"", "Bass", "Pad"});
    values.integers = std::make_unique<std::set<int64>>(std::set<int64>{1});
    auto stream = owned(packCollectedValues(values));
    // The std::set sorts its members, which puts Bass before Pad; the empty text is dropped, not
    // written as a zero count.
    EXPECT_EQ(bytesOf(*stream), ByteBuilder().text("Bass").text("Pad").bytes);

    values.type = 2;
    EXPECT_EQ(bytesOf(*owned(packCollectedValues(values))), ByteBuilder().int64(1).bytes);
    values.type = 5;
    EXPECT_EQ(owned(packCollectedValues(values))->getSize(), 0);

    // The type is still 5 here, which packs nothing, yet the values count as filled: the sets
    // decide, not the type.
    EXPECT_FALSE(isCollectedValuesEmpty(values));
    resetCollectedValues(values);
    EXPECT_TRUE(isCollectedValuesEmpty(values));
    EXPECT_EQ(values.type, -1);
}

TEST(VariantListSerializer, ReadsPackedValuesThroughTheRawConverter)
{
    RegistryRecords records{{"Genre", QmMedia::kAttributeText},
                            {"MusicalRootKey", QmMedia::kAttributeInteger},
                            {"Tempo", QmMedia::kAttributeReal}};
    CollectedValues texts;
    texts.type = 0;
    texts.texts = std::make_unique<std::set<std::string>>(std::set<std::string>{"Caf\xC3\xA9", "Pop"});
    Structures::Int8List bytes = packedSet(packCollectedValues(texts), "Genre", 0);
    auto list = readValues(records, bytes);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    // The set orders by bytes, so the text starting with C comes before Pop. The accented text
    // comes back wide, while the plain one can be read as 8-bit text.
    EXPECT_EQ(std::u16string(list->at(0)->getString16()), u"Caf\xE9");
    EXPECT_STREQ(list->at(1)->getString8(), "Pop");

    CollectedValues reals;
    reals.type = 3;
    reals.reals = std::make_unique<std::set<double>>(std::set<double>{90.0, 120.5});
    bytes = packedSet(packCollectedValues(reals), "Tempo", 3);
    list = readValues(records, bytes);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(1)->getFloat(), 120.5);

    // Raw texts: a text the converter refuses keeps an empty value in its place.
    auto* raw = new MediumSerializer::MemoryStream;
    writeText(*raw, "C#");
    writeText(*raw, "X");
    writeText(*raw, "Db");
    bytes = packedSet(raw, "MusicalRootKey", 6);
    list = readValues(records, bytes);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3);
    // C# and Db both map to 1; since X keeps its slot, Db is still found at index 2.
    EXPECT_EQ(list->at(0)->getInt(), 1);
    EXPECT_TRUE(list->at(1)->isEmpty());
    EXPECT_EQ(list->at(2)->getInt(), 1);
}

TEST(VariantListSerializer, APackedTextThatIsNotUtf8KeepsAnEmptyValueInItsPlace)
{
    RegistryRecords records{{"Genre", QmMedia::kAttributeText}};
    CollectedValues texts;
    texts.type = 0;
    // std::string compares bytes as unsigned, so \x91 sorts after Pop and the bad text lands at
    // index 1.
    texts.texts = std::make_unique<std::set<std::string>>(std::set<std::string>{"Pop", "\x91"});
    Structures::Int8List bytes = packedSet(packCollectedValues(texts), "Genre", 0);
    auto list = readValues(records, bytes);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_STREQ(list->at(0)->getString8(), "Pop");
    EXPECT_TRUE(list->at(1)->isEmpty());
}

TEST(VariantListSerializer, RefusesSetsItCannotRead)
{
    RegistryRecords records{{"Genre", QmMedia::kAttributeText}};
    // Mood is not among the records, so the set is refused although its three entries are present.
    Structures::Int8List unknownId = packedSet(new MediumSerializer::MemoryStream, "Mood", 0);
    EXPECT_FALSE(readValues(records, unknownId));

    auto incomplete = owned(new QmMedia::PAttributes);
    incomplete->set("RawAttrId", FVariant("Genre"), 0);
    Structures::Int8List bytes;
    auto serializer = owned(new VariantListSerializer);
    ASSERT_EQ(serializer->writeBinary(incomplete, owned(BinaryStorageStream::create(bytes)).get()),
              kResultOk);
    EXPECT_FALSE(readValues(records, bytes));

    Structures::Int8List nothing;
    EXPECT_FALSE(readValues(records, nothing));
}

TEST(MediumMemoryStream, ReadsItsContentOnlyWhenWhole)
{
    auto stream = owned(new MediumSerializer::MemoryStream);
    stream->writeRaw("abc", 3);
    Structures::Int8List bytes;
    ASSERT_EQ(stream->write(owned(BinaryStorageStream::create(bytes)).get()), kResultOk);
    // The content follows a four-byte count with the low byte first, so a length of 3 becomes 3,
    // 0, 0, 0.
    EXPECT_EQ(bytes, (Structures::Int8List{3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_TRUE(stream->isTypeOf("FMemoryStream", true));
    EXPECT_STREQ(stream->isA(), "MemoryStream");

    auto copy = owned(new MediumSerializer::MemoryStream);
    copy->writeRaw("old", 3);
    // The count promises three bytes but one follows. The read is refused and the old content
    // stays, so a failed read loses nothing.
    Structures::Int8List cut{3, 0, 0, 0, 'a'};
    EXPECT_EQ(copy->read(owned(BinaryStorageStream::create(cut)).get()), kResultFalse);
    EXPECT_EQ(bytesOf(*copy), (Bytes{'o', 'l', 'd'}));
    Structures::Int8List negative{-1, -1, -1, -1};
    EXPECT_EQ(copy->read(owned(BinaryStorageStream::create(negative)).get()), kResultFalse);
    EXPECT_EQ(copy->read(owned(BinaryStorageStream::create(bytes)).get()), kResultOk);
    // A whole read replaces the content; appending would give oldabc.
    EXPECT_EQ(bytesOf(*copy), (Bytes{'a', 'b', 'c'}));
}

} // namespace
} // namespace Quelmarsh::MediaIO
