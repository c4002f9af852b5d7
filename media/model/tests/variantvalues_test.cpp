/*
 * Checks how variants turn into text and into numbers. Numbers get a fixed text form, strings keep
 * their width, and objects are shown as a string, a fraction or a path; a value without a text
 * form gives false. One function writes into a String, another hands the text to a caller's string
 * object and leaves that object alone on failure. The numeric readers have no failure result, so
 * an empty variant comes back as 0.
 */
#include "media/model/variantvalues.h"

#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/stringobject.h"
#include "cm/cmrational.h"
#include "framework/filesystem/paths/fpath.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

// Returns UTF-8 whatever width the conversion chose, so that expected texts can be plain literals.
// The text is returned after a failure too, which lets a test check that it stayed empty.
std::string convertedText(const FVariant& value, bool* converted = nullptr)
{
    String text;
    const bool ok = variantToString(text, value);
    if (converted) *converted = ok;
    text.toMultiByte(kCP_Utf8);
    return text.text8();
}

FVariant ownedRational(int64 numerator, int64 denominator)
{
    auto* rational = new CmRational;
    rational->set(numerator, denominator);
    return FVariant(static_cast<IRational*>(rational), true);
}

TEST(VariantToString, NumbersHaveFixedForms)
{
    struct Case
    {
        FVariant value;
        const char8* text;
    };
    // Reals with a fraction fill 18 characters, with sign and point counted: 1234.5 gets 13
    // decimals and -1234.5 gets 12. A number below 1 gets 16, too few for the smallest denormal,
    // which therefore shows as zero.
    const Case cases[] = {
        {FVariant(int64(42)), "42"},
        {FVariant(int64(-7)), "-7"},
        {FVariant(0.5), "0.5000000000000000"},
        {FVariant(1234.5), "1234.5000000000000"},
        {FVariant(5.25), "5.2500000000000000"},
        {FVariant(0.0), "0.0000000000000000"},
        {FVariant(-1234.5), "-1234.500000000000"},
        // Cutting to 18 characters never reaches into the whole part.
        {FVariant(1e20), "100000000000000000000"},
        {FVariant(-1e17), "-100000000000000000"},
        {FVariant(-12345.678), "-12345.67800000000"},
        {FVariant(std::numeric_limits<double>::infinity()), "inf"},
        {FVariant(-std::numeric_limits<double>::infinity()), "-inf"},
        {FVariant(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {FVariant(std::numeric_limits<double>::denorm_min()), "0.0000000000000000"},
    };
    for (const Case& c : cases)
    {
        bool converted = false;
        EXPECT_EQ(c.text, convertedText(c.value, &converted));
        EXPECT_TRUE(converted) << c.text;
    }
}

TEST(VariantToString, TextsKeepTheirWidth)
{
    String text;
    ASSERT_TRUE(variantToString(text, FVariant("abc")));
    EXPECT_FALSE(text.isWideString());
    EXPECT_STREQ("abc", text.text8());

    ASSERT_TRUE(variantToString(text, FVariant(u"\u00e9t\u00e9")));
    EXPECT_TRUE(text.isWideString());
    EXPECT_EQ(std::u16string(u"\u00e9t\u00e9"), text.text16());
}

TEST(VariantToString, ObjectsByTextFractionOrPath)
{
    auto* string = new StringObject;
    string->assign(u"Pad");
    EXPECT_EQ("Pad", convertedText(FVariant(static_cast<IString*>(string), true)));

    // The fraction is not reduced, so 6/8 stays 6/8. A negative denominator moves its sign up:
    // 3/-4 shows as -3/4 and -3/-4 as 3/4. The smallest int64 has no positive counterpart, so its
    // sign cannot be handled by plain negation.
    EXPECT_EQ("6/8", convertedText(ownedRational(6, 8)));
    EXPECT_EQ("-3/4", convertedText(ownedRational(3, -4)));
    EXPECT_EQ("3/4", convertedText(ownedRational(-3, -4)));
    EXPECT_EQ("-9223372036854775808/1", convertedText(ownedRational(std::numeric_limits<int64>::min(), 1)));

    auto* path = new FPath(u"/music/loop.wav");
    EXPECT_EQ("/music/loop.wav", convertedText(FVariant(static_cast<FObject*>(path), true)));
}

TEST(VariantToString, ValuesWithoutTextFormFail)
{
    auto* plain = new CmObject;
    // Starts as true so that the first false below has to come from the call.
    bool converted = true;
    EXPECT_EQ("", convertedText(FVariant(static_cast<FObject*>(plain), true), &converted));
    EXPECT_FALSE(converted);
    EXPECT_EQ("", convertedText(FVariant(), &converted));
    EXPECT_FALSE(converted);
}

TEST(VariantToStringResult, HandsTheTextOverInItsWidth)
{
    StringObject result;
    ASSERT_TRUE(variantToStringResult(&result, FVariant("narrow")));
    EXPECT_FALSE(result.isWideString());
    EXPECT_STREQ("narrow", result.getText8());

    ASSERT_TRUE(variantToStringResult(&result, FVariant(u"wide")));
    EXPECT_TRUE(result.isWideString());
    EXPECT_EQ(std::u16string(u"wide"), result.getText16());

    result.setText8("kept");
    EXPECT_FALSE(variantToStringResult(&result, FVariant()));
    EXPECT_STREQ("kept", result.getText8());
    EXPECT_FALSE(variantToStringResult(nullptr, FVariant(int64(1))));
    ASSERT_TRUE(variantToStringResult(&result, FVariant(int64(12))));
    EXPECT_EQ(std::u16string(u"12"), String(static_cast<IString*>(&result)).text16());
}

TEST(VariantToNumbers, ReadEveryKind)
{
    struct Case
    {
        FVariant value;
        int64 integer;
        double real;
    };
    // Reading skips a leading letter and stops at a trailing one, so x 34 gives 34 and 12abc gives
    // 12. A comma works as a decimal point: 1,5 is 1 as an integer and 1.5 as a real. Reals are
    // cut towards zero, -2.9 to -2.
    const Case cases[] = {
        {FVariant(int64(5)), 5, 5.0},
        {FVariant(-2.9), -2, -2.9},
        {FVariant("12abc"), 12, 12.0},
        {FVariant("2.5"), 2, 2.5},
        {FVariant(u"x 34"), 34, 34.0},
        {FVariant(u"1,5"), 1, 1.5},
        {FVariant(), 0, 0.0},
        // atoi's 32-bit reading, clamped; a real number too large saturates.
        {FVariant("99999999999"), std::numeric_limits<int32>::max(), 99999999999.0},
        {FVariant(1e30), std::numeric_limits<int64>::max(), 1e30},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.integer, variantToInt64(c.value)) << c.integer;
        EXPECT_DOUBLE_EQ(c.real, variantToDouble(c.value)) << c.real;
    }
    auto* string = new StringObject;
    string->assign(u"7");
    const FVariant object(static_cast<IString*>(string), true);
    // A string object is not read as text here, so even 7 gives 0, unlike a string held directly
    // in the variant.
    EXPECT_EQ(0, variantToInt64(object));
    EXPECT_EQ(0.0, variantToDouble(object));
}

} // namespace
} // namespace Quelmarsh::QmMedia
