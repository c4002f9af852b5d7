/*
 * Exercises the converters between display texts and variants, then the function that turns a
 * variant into the raw text of an attribute record. Converters come from a factory that picks by
 * kind, and most checks go through fromString and toString. The raw text tests build records
 * directly, since there the outcome depends on the record. The helpers return an empty optional
 * for a refused conversion, which keeps it apart from an empty text.
 */
#include "media/model/attributevalueconverters.h"

#include "base/fvariant.h"
#include "base/iptr.h"
#include "base/stringobject.h"
#include "cm/cmdate.h"
#include "media/model/attributerecord.h"
#include "media/model/iuserattribute.h"
#include "media/model/rawvaluetext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace AttributeValueConverter;

IPtr<IAttributeValueConverter> converterFor(int32 kind, int16 precision = 0)
{
    return owned(createForUserType(kind, precision));
}

std::optional<std::u16string> shown(IAttributeValueConverter& converter, const FVariant& value)
{
    StringObject result;
    if (!converter.toString(value, &result)) return std::nullopt;
    return String(static_cast<IString*>(&result)).text16();
}

TEST(CreateForUserType, MakesOneConverterPerKind)
{
    auto text = converterFor(kUserText);
    EXPECT_NE(nullptr, dynamic_cast<StringValueConverter*>(text.get()));
    auto number = converterFor(kUserNumber, -1);
    auto* real = dynamic_cast<FloatValueConverter*>(number.get());
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(2, real->getPrecision());
    EXPECT_EQ(4, dynamic_cast<FloatValueConverter*>(converterFor(kUserNumber, 4).get())->getPrecision());
    EXPECT_NE(nullptr, dynamic_cast<BoolValueConverter*>(converterFor(kUserYesNo).get()));
    EXPECT_NE(nullptr, dynamic_cast<IntValueConverter*>(converterFor(kUserInteger).get()));
    EXPECT_EQ(nullptr, createForUserType(5, 0));
    EXPECT_EQ(nullptr, createForUserType(0, 0));
    // A count of 1 shows that the factory hands out one reference and that owned took it over
    // without adding another.
    EXPECT_EQ(1, dynamic_cast<StringValueConverter*>(text.get())->referenceCount());
}

TEST(StringValueConverter, StoresAnOwnedTextObject)
{
    auto converter = converterFor(kUserText);
    FVariant value;
    ASSERT_TRUE(converter->fromString(u"Dark \u00e9", value));
    // The variant owns the text object, so the caller of fromString has no separate reference to
    // release.
    EXPECT_EQ(FVariant::kObject | FVariant::kOwner, value.getType());
    EXPECT_EQ(u"Dark \u00e9", shown(*converter, value));
    EXPECT_EQ(u"3", shown(*converter, FVariant(int64(3))));
    EXPECT_EQ(std::nullopt, shown(*converter, FVariant()));
}

TEST(BoolValueConverter, ReadsYesAndNoInAnyCase)
{
    auto converter = converterFor(kUserYesNo);
    struct Case
    {
        const char16* text;
        std::optional<int64> value;
    };
    const Case cases[] = {{u"yes", 1}, {u"YES", 1},   {u"1", 1}, {u"no", 0},   {u"NO", 0},
                          {u"0", 0},   {u"true", {}}, {u"", {}}, {nullptr, {}}};
    for (const Case& c : cases)
    {
        // The 9 is a marker: a refused text has to leave the variant as it was, so the last check
        // expects 9 for the rows without a value.
        FVariant value(int64(9));
        ASSERT_EQ(c.value.has_value(), converter->fromString(c.text, value));
        EXPECT_EQ(c.value.value_or(9), value.getInt());
    }
    // An integer other than 0 counts as yes, -3 included, but a real 1.0 is refused instead of
    // being converted.
    EXPECT_EQ(u"Yes", shown(*converter, FVariant(int64(-3))));
    EXPECT_EQ(u"No", shown(*converter, FVariant(int64(0))));
    EXPECT_EQ(std::nullopt, shown(*converter, FVariant(1.0)));
}

TEST(IntValueConverter, ReadsTheWholeNumberBeforeAnyPoint)
{
    auto converter = converterFor(kUserInteger);
    struct Case
    {
        const char16* text;
        std::optional<int64> value;
    };
    // A comma ends the number as a point does, so 1,234 reads as 1 and not 1234. A leading
    // apostrophe is skipped, while a letter on either side or a minus after the digits refuses the
    // whole text.
    const Case cases[] = {{u"3.7", 3},  {u"-12", -12}, {u"1,234", 1}, {u"'12", 12},
                          {u"12a", {}}, {u"5-", {}},   {u"a1", {}},   {u"", {}}};
    for (const Case& c : cases)
    {
        FVariant value(int64(9));
        ASSERT_EQ(c.value.has_value(), converter->fromString(c.text, value));
        EXPECT_EQ(c.value.value_or(9), value.getInt());
    }
    EXPECT_EQ(u"-42", shown(*converter, FVariant(int64(-42))));
    // The real value is not truncated to 2; this converter shows it as 0.
    EXPECT_EQ(u"0", shown(*converter, FVariant(2.5)));
}

TEST(FloatValueConverter, ReadsNumbersWithoutLetters)
{
    auto converter = converterFor(kUserNumber, 3);
    FVariant value;
    ASSERT_TRUE(converter->fromString(u"2.5", value));
    EXPECT_DOUBLE_EQ(2.5, value.getFloat());
    EXPECT_EQ(u"2.500", shown(*converter, value));
    // The e counts as a letter, so exponent notation is refused. Both refusals leave the 2.5 read
    // earlier in place.
    EXPECT_FALSE(converter->fromString(u"2.5e3", value));
    EXPECT_FALSE(converter->fromString(u"", value));
    EXPECT_DOUBLE_EQ(2.5, value.getFloat());
    EXPECT_EQ(u"0.000", shown(*converter, FVariant(int64(4))));
    // A negative precision became 2, so nothing is trimmed.
    EXPECT_EQ(u"1.50", shown(*converterFor(kUserNumber, -1), FVariant(1.5)));
}

std::optional<std::u16string> rawText(IAttributeRecord* record, const FVariant& value)
{
    StringObject result;
    if (!rawValueText(record, "ignored", value, &result)) return std::nullopt;
    String text(static_cast<IString*>(&result));
    text.toWideString(kCP_Utf8);
    return text.text16();
}

TEST(RawValueText, ReadsDisplayTextsBackIntoRawTexts)
{
    auto yesNo = owned(AttributeRecord::create("TempoSync", u"Sync", kAttributeYesNo, 2, 0, nullptr));
    auto rootKey = owned(AttributeRecord::create("MusicalRootKey", u"Key", kAttributeInteger, 2, 0, nullptr));
    auto text = owned(AttributeRecord::create("MediaArtist", u"Artist", kAttributeText, 2, 0, nullptr));
    auto bare = owned(AttributeRecord::create("SomethingNew", u"New", kAttributeUrl, 2, 0, nullptr));

    EXPECT_EQ(u"1", rawText(yesNo.get(), FVariant("Yes")));
    EXPECT_EQ(u"0", rawText(yesNo.get(), FVariant(u"no")));
    // The integer 1 passes but 5 is refused, so a yes/no record does not let integers through
    // unchecked.
    EXPECT_EQ(u"1", rawText(yesNo.get(), FVariant(int64(1))));
    EXPECT_EQ(std::nullopt, rawText(yesNo.get(), FVariant(int64(5))));
    // The raw text of the root key is the number behind the name, so C#/Db becomes 1.
    EXPECT_EQ(u"1", rawText(rootKey.get(), FVariant("C#/Db")));
    EXPECT_EQ(u"Caf\u00e9", rawText(text.get(), FVariant("Caf\xc3\xa9")));
    EXPECT_EQ(u"", rawText(text.get(), FVariant("")));

    EXPECT_EQ(std::nullopt, rawText(yesNo.get(), FVariant()));
    EXPECT_EQ(std::nullopt, rawText(bare.get(), FVariant("x")));
    EXPECT_EQ(std::nullopt, rawText(nullptr, FVariant("x")));
}

TEST(RawValueText, ShowsValuesWithoutTextFormThroughTheConverter)
{
    auto date =
        owned(AttributeRecord::create("MediaReleaseDate", u"Released", kAttributeObject, 2, 0, nullptr));
    auto* released = new CmDate(2, 3, 2021);
    // The expected text comes from the object itself, so no date format is fixed here. It is read
    // first because the variant below takes over the reference and gives it up when the statement
    // ends.
    String expected;
    ASSERT_TRUE(released->getText(expected, 0));
    EXPECT_EQ(std::u16string(expected.text16()),
              rawText(date.get(), FVariant(static_cast<IDateModifier*>(released), true)));
}

} // namespace
} // namespace Quelmarsh::QmMedia
