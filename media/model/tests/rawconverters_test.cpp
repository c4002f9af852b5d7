/*
 * Checks the converters that turn typed text into attribute values and values back into shown
 * text. Each test sends text through readText and values through showValue; an empty optional
 * means that the converter refused. The two directions are not mirror images: several converters
 * show kinds of values they never produce, or refuse to show the kind they read. The date test
 * also calls fromText directly, to see that a refusal leaves the caller's value as it was.
 */
#include "media/model/rawconverters.h"

#include "base/istring.h"
#include "base/stringobject.h"
#include "cm/cmdate.h"
#include "cm/cmrational.h"
#include "framework/filesystem/paths/fpath.h"
#include "media/model/tests/converter_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::Raw
{
namespace
{

using Testing::readText;
using Testing::showValue;

TEST(TextConverter, ReadsOwnedUtf8AndShowsAnyValue)
{
    StringAttributeConverter converter;
    auto value = readText(converter, "Caf\xc3\xa9");
    ASSERT_TRUE(value);
    // The owner bit says that the variant holds its own copy of the text and frees it.
    EXPECT_EQ(FVariant::kString8 | FVariant::kOwner, value->getType());
    EXPECT_STREQ("Caf\xc3\xa9", value->getString8());
    EXPECT_EQ("Caf\xc3\xa9", showValue(converter, *value));

    EXPECT_EQ("7", showValue(converter, FVariant(int64(7))));
    EXPECT_EQ("1.5", showValue(converter, FVariant(1.5)));
    // The 16-bit text comes out as UTF-8, so one character becomes two bytes.
    EXPECT_EQ("\xc3\xa9", showValue(converter, FVariant(u"\u00e9")));
    // An empty value gives an empty text here, not a refusal; the common converter below refuses
    // it.
    EXPECT_EQ("", showValue(converter, FVariant()));
}

TEST(MediaTypeConverter, ShowsOnlyTexts)
{
    MediaTypeAttributeConverter converter;
    // The short form is replaced only when it is the whole text. In "Prj|x" just the bar changes,
    // to a space.
    EXPECT_EQ("Project", showValue(converter, FVariant("Prj")));
    EXPECT_EQ("Project", showValue(converter, FVariant(u"Prj")));
    EXPECT_EQ("a b", showValue(converter, FVariant("a|b")));
    EXPECT_EQ("Prj x", showValue(converter, FVariant("Prj|x")));
    EXPECT_EQ(std::nullopt, showValue(converter, FVariant(int64(1))));
    auto value = readText(converter, "Audio|Loop");
    ASSERT_TRUE(value);
    // Reading keeps the bar; it turns into a space only when shown.
    EXPECT_STREQ("Audio|Loop", value->getString8());
}

TEST(PathConverter, ShowsPathObjectsOnly)
{
    PathAttributeConverter converter;
    // Not released here, because the owning variant takes over the first reference.
    auto* path = new FPath(u"/Loops/\u00e9t\u00e9.wav");
    EXPECT_EQ("/Loops/\xc3\xa9t\xc3\xa9.wav",
              showValue(converter, FVariant(static_cast<FObject*>(path), true)));
    // Reading gives a plain text, as checked below, yet showing accepts only a path object, so a
    // value read by this converter cannot be shown by it.
    EXPECT_EQ(std::nullopt, showValue(converter, FVariant("/Loops/a.wav")));
    auto value = readText(converter, "/x");
    ASSERT_TRUE(value);
    EXPECT_EQ(FVariant::kString8 | FVariant::kOwner, value->getType());
}

TEST(CommonConverter, ReadsStringObjects)
{
    CommonAttributeConverter converter;
    auto value = readText(converter, "Synth \xc3\xa9");
    ASSERT_TRUE(value);
    EXPECT_EQ(FVariant::kObject | FVariant::kOwner, value->getType());
    // The query adds a reference, which the release below must give back.
    IString* string = queryInterfaceOf<IString>(value->getObject());
    ASSERT_NE(nullptr, string);
    EXPECT_EQ(std::u16string(u"Synth \u00e9"), string->getText16());
    string->release();
    EXPECT_EQ("Synth \xc3\xa9", showValue(converter, *value));
    EXPECT_EQ("12", showValue(converter, FVariant(int64(12))));
    EXPECT_EQ(std::nullopt, showValue(converter, FVariant()));
}

TEST(YesNoConverter, ReadsFourWordsAndShowsIntegersOnly)
{
    BoolAttributeConverter converter;
    struct Case
    {
        const char8* text;
        std::optional<int64> value;
    };
    // Case does not matter, but the whole text must fit: "Yes " with its trailing space is
    // refused, and so is "true".
    const Case cases[] = {{"Yes", 1}, {"YES", 1}, {"yes", 1},   {"1", 1}, {"No", 0},
                          {"nO", 0},  {"0", 0},   {"true", {}}, {"", {}}, {"Yes ", {}}};
    for (const Case& c : cases)
    {
        auto value = readText(converter, c.text);
        // Must stop the test on a mismatch; after it, a filled value guarantees that the expected
        // optional may be dereferenced too.
        ASSERT_EQ(c.value.has_value(), value.has_value()) << c.text;
        if (value)
        {
            EXPECT_EQ(*c.value, value->getInt()) << c.text;
        }
    }
    // Any integer but 0 counts as yes, while a real 1.0 is refused rather than converted.
    EXPECT_EQ("Yes", showValue(converter, FVariant(int64(5))));
    EXPECT_EQ("No", showValue(converter, FVariant(int64(0))));
    EXPECT_EQ(std::nullopt, showValue(converter, FVariant(1.0)));
    EXPECT_EQ(std::nullopt, showValue(converter, FVariant("Yes")));
}

TEST(RootKeyConverter, ReadsNamesNumbersAndNone)
{
    MusicalRootKeyAttributeConverter converter;
    struct Case
    {
        const char8* text;
        std::optional<int64> key;
    };
    // Names count semitones up from C as 0, so "Db" and "c#" are both 1 and "bb" is 10; "h" is
    // accepted beside "B" for 11. Numbers are taken as they stand, and "none" is stored as -1.
    const Case cases[] = {{"c#", 1},    {"Db", 1},  {"C#/Db", 1}, {"c#/db", 1}, {"h", 11}, {"B", 11},
                          {"none", -1}, {"-1", -1}, {"61", 61},   {"0", 0},     {"X", {}}, {"", {}},
                          {"C# ", {}},  {"Gb", 6},  {"bb", 10},   {"A", 9},     {"E", 4}};
    for (const Case& c : cases)
    {
        auto value = readText(converter, c.text);
        ASSERT_EQ(c.key.has_value(), value.has_value()) << c.text;
        if (value)
        {
            EXPECT_EQ(*c.key, value->getInt()) << c.text;
        }
    }
}

TEST(RootKeyConverter, ShowsNamesAndNotes)
{
    MusicalRootKeyAttributeConverter converter;
    struct Case
    {
        FVariant value;
        const char8* text;
    };
    // From 12 to 127 the number is followed by note and octave, the octave being key / 12 - 2: 61
    // / 12 is 5, remainder 1, hence C#3. A key such as 1 shows the bare name, and numbers outside
    // the range, like 200 and -5, stay plain. Values that are not integers count as 0, so even 2.0
    // shows "C".
    const Case cases[] = {{FVariant(int64(61)), "61 (C#3)"},
                          {FVariant(int64(60)), "60 (C3)"},
                          {FVariant(int64(12)), "12 (C-1)"},
                          {FVariant(int64(127)), "127 (G8)"},
                          {FVariant(int64(1)), "C#/Db"},
                          {FVariant(int64(-1)), "None"},
                          {FVariant(int64(200)), "200"},
                          {FVariant(int64(-5)), "-5"},
                          {FVariant(2.0), "C"},
                          {FVariant("D"), "C"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, showValue(converter, c.value));
}

TEST(DateConverter, ReadsTheShortStyleIntoADateObject)
{
    DateAttributeConverter converter;
    // The text is produced by the date class itself, so the test does not depend on how the short
    // style is written.
    CmDate date(24, 12, 2023);
    String shortText;
    ASSERT_TRUE(date.getText(shortText, 0));
    // Has to come before text8() and length() are used, so that both describe the UTF-8 form.
    shortText.toMultiByte(kCP_Utf8);

    FVariant value(int64(3));
    ASSERT_TRUE(converter.fromText(shortText.text8(), shortText.length(), value));
    EXPECT_EQ(FVariant::kObject | FVariant::kOwner, value.getType());
    EXPECT_EQ(std::string(shortText.text8()), showValue(converter, value));

    // The 3 is a marker: both refusals must leave it untouched.
    FVariant kept(int64(3));
    EXPECT_FALSE(converter.fromText("", 0, kept));
    EXPECT_FALSE(converter.fromText("no date at all", 14, kept));
    EXPECT_EQ(3, kept.getInt());
    EXPECT_EQ(std::nullopt, showValue(converter, FVariant("24.12.2023")));
}

} // namespace
} // namespace Quelmarsh::QmMedia::Raw
