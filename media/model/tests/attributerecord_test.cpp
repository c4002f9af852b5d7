/*
 * Attribute records are checked for what they store and for the converter they pick at creation.
 * The choice goes by id first and by value type second, and text records get a wrapper around the
 * adapter. Other tests follow the references a record holds: to the shared raw converters, to the
 * object factory it was given and to its earlier display names.
 */
#include "media/model/attributerecord.h"

#include "base/fvariant.h"
#include "base/iptr.h"
#include "base/istring.h"
#include "media/model/converterset.h"
#include "media/model/legacyconverteradapter.h"
#include "media/model/rawconverters.h"
#include "media/model/rawstringconvertwrapper.h"
#include "media/model/tests/converter_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

// Takes over the single reference that create returns; a null record stays null, which the callers
// test for.
IPtr<AttributeRecord> makeRecord(const char8* id, int32 type, int16 precision = 2, uint32 flags = 0)
{
    return owned(AttributeRecord::create(id, u"Shown", type, precision, flags, nullptr));
}

TEST(AttributeRecord, KeepsWhatItWasMadeWith)
{
    auto record = makeRecord("MediaArtist", kAttributeText, -1, 0x12);
    ASSERT_TRUE(record);
    EXPECT_STREQ("MediaArtist", record->getName());
    EXPECT_EQ(std::u16string(u"Shown"), record->getDisplayName());
    EXPECT_EQ(kAttributeText, record->getType());
    EXPECT_EQ(-1, record->getPrecision());
    EXPECT_TRUE(record->hasFlags(0x10));
    // One common bit is enough: 0x12 and 0x11 share 0x10, so the answer is true, while 0x12 and
    // 0x01 share none.
    EXPECT_TRUE(record->hasFlags(0x11));
    EXPECT_FALSE(record->hasFlags(0x01));
    EXPECT_EQ(1, record->referenceCount());

    // A record cannot be made without an id.
    EXPECT_EQ(nullptr, AttributeRecord::create(nullptr, u"x", 0, 2, 0, nullptr));
}

TEST(AttributeRecord, AnswersItsInterface)
{
    auto record = makeRecord("MediaArtist", kAttributeText);
    void* object = nullptr;
    ASSERT_EQ(kResultOk, record->queryInterface(IAttributeRecord::iid, &object));
    EXPECT_EQ(static_cast<IAttributeRecord*>(record.get()), object);
    // Gives back the reference the query added; the smart pointer still holds its own.
    record->release();
    EXPECT_EQ(kNoInterface, record->queryInterface(IAttributeValueConverter::iid, &object));
    EXPECT_EQ(kInvalidArgument, record->queryInterface(FUnknown::iid, nullptr));
}

TEST(AttributeRecord, TextRecordsWrapTheirConverter)
{
    // The category converter reads a text object; a text record stores plain text.
    auto text = makeRecord("MusicalCategory", kAttributeText);
    // The concrete class is asked for because the interface alone does not tell a wrapped
    // converter from a bare adapter.
    auto* wrapper = dynamic_cast<RawStringConvertWrapper*>(text->getValueConverter());
    ASSERT_NE(nullptr, wrapper);
    FVariant value;
    ASSERT_TRUE(text->getValueConverter()->fromString(u"Pad", value));
    EXPECT_EQ(FVariant::kString16 | FVariant::kOwner, value.getType());
    EXPECT_EQ(std::u16string(u"Pad"), value.getString16());

    // The same id with the object type gets the adapter unwrapped, so its value stays a text
    // object.
    auto object = makeRecord("MusicalCategory", kAttributeObject);
    ASSERT_NE(nullptr, dynamic_cast<Raw::LegacyConverterAdapter*>(object->getValueConverter()));
    ASSERT_TRUE(object->getValueConverter()->fromString(u"Pad", value));
    EXPECT_EQ(FVariant::kObject | FVariant::kOwner, value.getType());
    IString* string = queryInterfaceOf<IString>(value.getObject());
    ASSERT_NE(nullptr, string);
    // The query handed out a reference of its own, apart from the one the variant owns.
    string->release();
}

TEST(AttributeRecord, OtherRecordsUseTheAdapterItself)
{
    auto integer = makeRecord("MediaTrackNumber", kAttributeInteger);
    auto* adapter = dynamic_cast<Raw::LegacyConverterAdapter*>(integer->getValueConverter());
    ASSERT_NE(nullptr, adapter);
    // Integer records share one raw converter instead of making their own, and the record and its
    // adapter point to the same one.
    EXPECT_EQ(Raw::sharedIntegerConverter(), adapter->getConverter());
    EXPECT_EQ(adapter->getConverter(), integer->getRawConverter());

    // The name wins over the type; an unknown id falls back to the type.
    auto tempo = makeRecord("MusicalTempo", kAttributeText);
    auto* tempoRaw = dynamic_cast<Raw::FloatAttributeConverter*>(tempo->getRawConverter().get());
    ASSERT_NE(nullptr, tempoRaw);
    // The 3 comes with the id: makeRecord passed a precision of 2 and the text type, and neither
    // was used.
    EXPECT_EQ(3, tempoRaw->getPrecision());
    auto real = makeRecord("SomeRatio", kAttributeReal, 4);
    auto* realRaw = dynamic_cast<Raw::FloatAttributeConverter*>(real->getRawConverter().get());
    ASSERT_NE(nullptr, realRaw);
    // Here the id is unknown, so the real type decides and the precision given to the record
    // reaches the converter.
    EXPECT_EQ(4, realRaw->getPrecision());
}

TEST(AttributeRecord, HandsItsObjectFactoryToTheConverter)
{
    // Declared before the record, so that it is destroyed after it.
    Testing::RefusingHostClasses factory;
    auto signature =
        owned(AttributeRecord::create("MusicalSignature", u"Signature", kAttributeObject, 2, 0, &factory));
    FVariant value;
    EXPECT_FALSE(signature->getValueConverter()->fromString(u"3/4", value));
    // The conversion failed because the factory was asked once and refused, not because the text
    // went unread.
    EXPECT_EQ(1, factory.calls);
    EXPECT_TRUE(value.isEmpty());
}

TEST(AttributeRecord, UnknownIdsOfOtherTypesHaveNoConverter)
{
    // An unknown id gets a converter only through its type, and these four types supply none.
    for (int32 type : {kAttributeUrl, kAttributeDepth, kAttributeObject, kAttributeNone})
    {
        auto record = makeRecord("SomethingNew", type);
        ASSERT_TRUE(record);
        EXPECT_EQ(nullptr, record->getValueConverter()) << type;
        EXPECT_FALSE(record->getRawConverter()) << type;
    }
}

TEST(AttributeRecord, RenamingKeepsEarlierNamesReadable)
{
    auto record = makeRecord("MediaArtist", kAttributeText);
    // This raw pointer must stay readable after the rename, since a caller may still hold it.
    const char16* before = record->getDisplayName();
    record->setDisplayName(u"Artist");
    EXPECT_EQ(std::u16string(u"Artist"), record->getDisplayName());
    EXPECT_EQ(std::u16string(u"Shown"), before);
    // A null name is stored as empty text, so getDisplayName still returns a readable string.
    record->setDisplayName(nullptr);
    EXPECT_EQ(std::u16string(), record->getDisplayName());
}

TEST(AttributeRecord, TheLastReleaseSharesNoConverterAnyMore)
{
    // The converter is shared across the process, so only the difference from this count means
    // anything.
    const long before = Raw::sharedYesNoConverter().use_count();
    auto record = makeRecord("TempoSync", kAttributeYesNo);
    EXPECT_EQ(before + 2, Raw::sharedYesNoConverter().use_count()); // the record and its adapter
    // Drops the only reference, which destroys the record and its adapter and returns both shares.
    record = nullptr;
    EXPECT_EQ(before, Raw::sharedYesNoConverter().use_count());
}

} // namespace
} // namespace Quelmarsh::QmMedia
