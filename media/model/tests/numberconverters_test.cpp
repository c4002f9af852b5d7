/*
 * Pins how the integer, real, time code and signature converters read text into variants and show
 * variants as text. readText and showValue give an empty optional when the converter refuses, and
 * the cases settle which input is cut short, snapped to another value or refused. Showing and
 * reading are not inverses. The signature converter yields an object instead of a number, and the
 * factory that makes it can be replaced.
 */
#include "media/model/rawconverters.h"

#include "base/irational.h"
#include "cm/cmrational.h"
#include "framework/services/localhostclasses.h"
#include "media/model/tests/converter_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::Raw
{
namespace
{

using Testing::readText;
using Testing::RefusingHostClasses;
using Testing::showValue;

// Reading stops at ',' or ':' and keeps what came before, so "1,234" gives 1 and "7:30" gives 7. A
// leading apostrophe is skipped, but a letter, a leading blank or a trailing '-' refuses the whole
// text.
TEST(IntegerConverter, ReadsPlainNumbersByTheCharacterRules)
{
    IntAttributeConverter converter(4); // the display kind plays no part in reading
    struct Case
    {
        const char8* text;
        std::optional<int64> value;
    };
    const Case cases[] = {{"1,234", 1}, {"-5", -5}, {"'12", 12}, {"42", 42},  {"7:30", 7},
                          {"5-", {}},   {"", {}},   {"12a", {}}, {" 12", {}}, {"2.00 KB", {}}};
    for (const Case& c : cases)
    {
        auto value = readText(converter, c.text);
        // Settles refusal first, so that the checks below dereference the optionals only when both
        // hold a value.
        ASSERT_EQ(c.value.has_value(), value.has_value()) << c.text;
        if (value)
        {
            EXPECT_EQ(FVariant::kInteger, value->getType()) << c.text;
            EXPECT_EQ(*c.value, value->getInt()) << c.text;
        }
    }
}

TEST(IntegerConverter, ShowsTheDisplayKindWhichDoesNotReadBack)
{
    IntAttributeConverter fileSize(4);
    // 2048 / 1024 = 2, shown with two decimals and a unit whose letters the reading refuses.
    const auto shown = showValue(fileSize, FVariant(int64(2048)));
    EXPECT_EQ("2.00 KB", shown);
    EXPECT_EQ(std::nullopt, readText(fileSize, shown->c_str()));

    IntAttributeConverter plain(-1);
    EXPECT_EQ("-17", showValue(plain, FVariant(int64(-17))));
    // A real is not converted for showing: 2.5 gives 0, neither 2 nor 3.
    EXPECT_EQ("0", showValue(plain, FVariant(2.5)));
}

TEST(RealConverter, ReadsWithoutLettersAndShowsThePrecision)
{
    FloatAttributeConverter tempo(3);
    EXPECT_EQ("120.000", showValue(tempo, FVariant(120.0)));
    // The same rule the other way round: the integer 120 is not taken as 120.0.
    EXPECT_EQ("0.000", showValue(tempo, FVariant(int64(120))));
    // A trailing blank does no harm, while letters refuse the text even after a good number.
    auto value = readText(tempo, "98.5 ");
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(98.5, value->getFloat());
    EXPECT_EQ(std::nullopt, readText(tempo, "98 bpm"));
    EXPECT_EQ(std::nullopt, readText(tempo, ""));
    EXPECT_EQ(std::nullopt, readText(tempo, "--"));

    // With -1 the number of decimals is not fixed, so 1.5 gets no zeros added.
    FloatAttributeConverter trimmed(-1);
    EXPECT_EQ("1.5", showValue(trimmed, FVariant(1.5)));
    TimeCodeAttributeConverter timeCode;
    // No decimals are shown, and 12.6 is rounded to 13, not cut to 12.
    EXPECT_EQ("13", showValue(timeCode, FVariant(12.6)));
    EXPECT_EQ(0, timeCode.getPrecision());
}

TEST(SignatureConverter, SnapsToTimeSignatures)
{
    SignatureAttributeConverter converter;
    struct Case
    {
        const char8* text;
        const char8* shown;
    };
    // Numerators stop at 64 and denominators land on a power of two up to 64: 99/128 becomes 64/64
    // and 4/33 becomes 4/32. Midway values go either way, 6 up to 8 but 3 down to 2. A numerator
    // below 1 gives 1/4 as a whole, even for 0/1.
    const Case cases[] = {{"3/4", "3/4"},     {"6 8", "6/8"},      {"7/6", "7/8"},   {"5/3", "5/2"},
                          {"0/1", "1/4"},     {"99/128", "64/64"}, {"C", "4/4"},     {"5", "5/4"},
                          {"12/16", "12/16"}, {"4/33", "4/32"},    {"4/17", "4/16"}, {"-3/4", "1/4"}};
    for (const Case& c : cases)
    {
        auto value = readText(converter, c.text);
        ASSERT_TRUE(value) << c.text;
        // kOwner means that the variant holds the fraction's reference and gives it back itself.
        EXPECT_EQ(FVariant::kObject | FVariant::kOwner, value->getType()) << c.text;
        EXPECT_EQ(c.shown, showValue(converter, *value)) << c.text;
    }
    EXPECT_EQ(std::nullopt, readText(converter, ""));
    // Only the object form is shown; a text is refused even if it spells a signature.
    EXPECT_EQ(std::nullopt, showValue(converter, FVariant("3/4")));
}

TEST(SignatureConverter, MakesItsFractionsThroughTheObjectFactory)
{
    SignatureAttributeConverter converter;
    RefusingHostClasses refusing;
    converter.setObjectFactory(&refusing);
    // Starts with a known value, to show that a failed read leaves the variant as it was.
    FVariant value(int64(1));
    EXPECT_FALSE(converter.fromText("3/4", 3, value));
    EXPECT_EQ(1, refusing.calls);
    EXPECT_EQ(IRational::iid, refusing.asked);
    EXPECT_EQ(1, value.getInt());

    IHostClasses* host = newLocalHostClasses();
    converter.setObjectFactory(host);
    auto value68 = readText(converter, "6 8");
    ASSERT_TRUE(value68);
    IRational* rational = queryInterfaceOf<IRational>(value68->getObject());
    ASSERT_NE(nullptr, rational);
    // The fraction is not reduced: 6/8 must not turn into 3/4, which is another signature.
    EXPECT_EQ(6, rational->getNumerator());
    EXPECT_EQ(8, rational->getDenominator());
    rational->release();
    host->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia::Raw
