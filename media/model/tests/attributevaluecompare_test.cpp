/*
 * Checks the order that attribute value comparison gives to missing values, integers and texts;
 * only the sign of a result matters, not its size.
 */
#include "media/model/attributevaluecompare.h"

#include "base/fvariant.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia
{
namespace
{

TEST(CompareAttributeValues, MissingValuesSortFirst)
{
    const FVariant emptyInteger(int64(0));
    const FVariant five(int64(5));
    EXPECT_EQ(compareAttributeValues(nullptr, nullptr), 0);
    EXPECT_LT(compareAttributeValues(nullptr, &emptyInteger), 0);
    EXPECT_GT(compareAttributeValues(&emptyInteger, nullptr), 0);
    // Despite its name this value is the integer 0: it sorts after a missing value and before 5.
    EXPECT_LT(compareAttributeValues(&emptyInteger, &five), 0);
    EXPECT_EQ(compareAttributeValues(&five, &five), 0);
}

TEST(CompareAttributeValues, TextsOfTwoWidthsAreNotEqual)
{
    const FVariant narrow("abc");
    const FVariant sameNarrow("abc");
    const FVariant wide(u"abc");
    EXPECT_EQ(compareAttributeValues(&narrow, &sameNarrow), 0);
    // Only inequality is checked, so neither width is promised to come first.
    EXPECT_NE(compareAttributeValues(&narrow, &wide), 0);
}

} // namespace
} // namespace Quelmarsh::QmMedia
