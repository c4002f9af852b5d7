/*
 * Checks a fraction of two 64-bit integers: its text form, arithmetic, ordering, and the expanding
 * and repairing of its parts. Many tests run a table of cases; others set a value, apply one
 * operation and look at the result with is(). That helper compares both parts exactly, so 2/4 does
 * not pass for 1/2. Creation through the factory and the conversion of a decimal comma are covered
 * at the end.
 */
#include "base/classfactory.h"
#include "base/fstring.h"
#include "base/iptr.h"
#include "cm/cmrational.h"
#include "cm/decimalcomma.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Quelmarsh
{
namespace
{

// set() keeps the pair as given, without reducing it or rejecting a zero or negative denominator,
// and several tests depend on that.
CmRational fraction(int64 numerator, int64 denominator)
{
    CmRational value;
    value.set(numerator, denominator);
    return value;
}

::testing::AssertionResult is(const CmRational& value, int64 numerator, int64 denominator)
{
    if (value.getNumerator() == numerator && value.getDenominator() == denominator)
        return ::testing::AssertionSuccess();
    // Prints the pair that was found, which a bare true or false would hide.
    return ::testing::AssertionFailure() << value.getNumerator() << "/" << value.getDenominator();
}

TEST(CmRational, ReadsTimeSignatureTexts)
{
    struct Case
    {
        const char16* text;
        int64 numerator;
        int64 denominator;
    };
    // Each side of the slash is read on its own: letters in front of a number are skipped and
    // decimals are cut off, so "1,5/2" gives 1/2. A lone capital C means 4/4, but "c" and "CC"
    // hold no number and give 0/1. 1e300 does not fit, so the numerator stops at the largest
    // int64.
    const Case cases[] = {
        {u"3/4", 3, 4},   {u"6 / 8", 6, 8},
        {u"C", 4, 4},     {u"c", 0, 1},
        {u"5", 5, 1},     {u"3/", 3, 1},
        {u"1,5/2", 1, 2}, {u"/8", 0, 8},
        {u"", 0, 1},      {u"x12/y16", 12, 16},
        {u"-3/4", -3, 4}, {u"2,5", 2, 1},
        {u"7/1,9", 7, 1}, {u"CC", 0, 1},
        {u"nan/4", 0, 4}, {u"1e300/2", std::numeric_limits<int64>::max(), 2},
    };
    for (const Case& c : cases)
    {
        // No case expects -99, so an output that was never written is noticed.
        int64 numerator = -99;
        int64 denominator = -99;
        EXPECT_TRUE(CmRational::fromString(c.text, numerator, denominator));
        EXPECT_EQ(numerator, c.numerator) << String(c.text).text8();
        EXPECT_EQ(denominator, c.denominator) << String(c.text).text8();
    }
    int64 numerator = 0;
    int64 denominator = 0;
    // Null reads like an empty text: 0/1, and still true.
    EXPECT_TRUE(CmRational::fromString(nullptr, numerator, denominator));
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(denominator, 1);
}

TEST(CmRational, WritesTheSignInFrontOnce)
{
    struct Case
    {
        int64 numerator;
        int64 denominator;
        const char* text;
    };
    // The signs of both parts are combined, so 3/-4 prints like -3/4 and two negatives cancel out.
    // The smallest int64 has no positive counterpart in its type, so its digits cannot come from
    // simply changing the sign.
    const Case cases[] = {
        {-3, 4, "-3/4"},
        {3, -4, "-3/4"},
        {-3, -4, "3/4"},
        {3, 4, "3/4"},
        {std::numeric_limits<int64>::min(), 1, "-9223372036854775808/1"},
    };
    for (const Case& c : cases)
    {
        String text;
        CmRational::toString(c.numerator, c.denominator, text);
        EXPECT_TRUE(text.isWideString());
        EXPECT_STREQ(text.text8(), c.text);
    }
}

TEST(CmRational, ArithmeticReduces)
{
    EXPECT_TRUE(is(CmRational(fraction(1, 2), CmRational::kSum, fraction(1, 3)), 5, 6));
    EXPECT_TRUE(is(CmRational(fraction(1, 2), CmRational::kSum, fraction(1, 2)), 1, 1));
    // 2/3 divided by 4/9 is 18/12, which reduces to 3/2.
    EXPECT_TRUE(is(CmRational(fraction(2, 3), CmRational::kQuotient, fraction(4, 9)), 3, 2));
    EXPECT_TRUE(is(CmRational(fraction(3, 4), CmRational::kDifference, fraction(1, 4)), 1, 2));
    EXPECT_TRUE(is(CmRational(fraction(2, 3), CmRational::kProduct, fraction(3, 4)), 1, 2));

    // The greatest common divisor with zero is the other number: 0/4 is divided by 4 and gives
    // 0/1, and 6/0 is divided by 6 and gives 1/0.
    CmRational value = fraction(0, 4);
    value.reduce();
    EXPECT_TRUE(is(value, 0, 1));
    value.set(6, 0);
    value.reduce();
    EXPECT_TRUE(is(value, 1, 0));
    value.set(std::numeric_limits<int64>::min(), 2);
    value.reduce();
    EXPECT_TRUE(is(value, std::numeric_limits<int64>::min() / 2, 1));
    // Signs do not matter to the divisor, and the result is positive.
    EXPECT_EQ(CmRational::gcd(-12, 18), 6);
    EXPECT_EQ(CmRational::gcd(0, -5), 5);
}

TEST(CmRational, EqualValuesAreOrderedByDenominator)
{
    CmRational half = fraction(1, 2);
    CmRational twoQuarters = fraction(2, 4);
    // Equality looks at both parts, so 1/2 and 2/4 differ although their value is the same.
    // compare() then puts the larger denominator later instead of returning 0, which keeps it in
    // line with isEqual().
    EXPECT_FALSE(half.equals(twoQuarters));
    EXPECT_FALSE(half.isEqual(&twoQuarters));
    EXPECT_EQ(twoQuarters.compare(&half), 1);
    EXPECT_EQ(half.compare(&twoQuarters), -1);
    EXPECT_EQ(half.compareValue(fraction(1, 2)), 0);
    CmRational twoThirds = fraction(2, 3);
    EXPECT_EQ(half.compare(&twoThirds), -1);
    CmRational copy(half);
    EXPECT_TRUE(copy.isEqual(&half));
    EXPECT_EQ(half.compare(&half), 0);
    // Over zero: infinity sorts above every number.
    EXPECT_EQ(fraction(1, 0).compare(&half), 1);
}

TEST(CmRational, ExpandsAndRepairs)
{
    CmRational value = fraction(3, 4);
    // Both parts double until the denominator reaches 16: 3/4, 6/8, 12/16. A denominator already
    // above that, such as 32, is left alone.
    value.expandTo(16);
    EXPECT_TRUE(is(value, 12, 16));
    value.set(3, 32);
    value.expandTo(16);
    EXPECT_TRUE(is(value, 3, 32));
    // These would double for ever or overflow.
    for (int64 denominator : {int64{0}, int64{-4}})
    {
        value.set(1, denominator);
        value.expandTo(16);
        EXPECT_TRUE(is(value, 1, denominator));
    }
    // A third of the maximum can be doubled once but not twice, so 16 is out of reach. The
    // numerator must stay positive, which shows that it did not wrap around.
    value.set(std::numeric_limits<int64>::max() / 3, 1);
    value.expandTo(16);
    EXPECT_LT(value.getDenominator(), 16);
    EXPECT_GT(value.getNumerator(), 0);

    struct Case
    {
        int64 numerator, denominator;
        bool positive;
        int64 validNumerator, validDenominator;
    };
    // 0/0 has both parts replaced by 1. The flag asks for positive values: with it -3/4 becomes
    // 1/4, without it the sign stays. One call may still leave a negative part, as -3/-4 gives
    // -3/1.
    const Case cases[] = {
        {0, 0, false, 1, 1}, {-3, 4, true, 1, 4},   {-3, 4, false, -3, 4},
        {3, -4, true, 3, 1}, {-3, -4, true, -3, 1}, {0, -4, true, 1, -4},
    };
    for (const Case& c : cases)
    {
        int64 numerator = c.numerator;
        int64 denominator = c.denominator;
        EXPECT_TRUE(CmRational::makeValid(numerator, denominator, c.positive));
        EXPECT_EQ(numerator, c.validNumerator) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(denominator, c.validDenominator) << c.numerator << "/" << c.denominator;
    }
}

TEST(CmRational, CreatedByInterfaceIdAndByName)
{
    // owned() takes the reference from the factory. queryInterface() adds a second one, which is
    // why rational is released by hand.
    IPtr<FUnknown> created = owned(ClassFactory::instance()->createObject(&IRational::iid));
    ASSERT_NE(created, nullptr);
    IRational* rational = nullptr;
    ASSERT_EQ(created->queryInterface(IRational::iid, reinterpret_cast<void**>(&rational)), kResultOk);
    rational->set(6, 8);
    EXPECT_EQ(rational->getNumerator(), 6);
    EXPECT_EQ(rational->getDenominator(), 8);
    rational->release();

    IPtr<FUnknown> named = owned(ClassFactory::instance()->createObject("CmRational"));
    auto* fromName = castToObject<CmRational>(named);
    ASSERT_NE(fromName, nullptr);
    EXPECT_TRUE(is(*fromName, 0, 1));
    // The base name is accepted without a second argument, so bases are included by default.
    EXPECT_TRUE(fromName->isTypeOf("FObject"));
}

TEST(DecimalComma, OnlyTheLastCommaBecomesAPoint)
{
    // Earlier commas stay as they are, and text without a comma, even an empty one, is unchanged.
    for (auto [text, expected] : {std::pair{"1,5", "1.5"}, {"1,000,5", "1,000.5"}, {"12", "12"}, {"", ""}})
    {
        String value(text);
        decimalCommaToPoint(value);
        EXPECT_STREQ(value.text8(), expected);
    }
}

} // namespace
} // namespace Quelmarsh
