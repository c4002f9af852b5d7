/*
 * Pins the binary form of filters: the exact bytes written, what reads back from them, and which
 * inputs are refused. writtenBytes and readBack each run one direction over a storage stream, and
 * the tests chain them or feed readBack bytes made by hand. A refused read shows as an empty
 * FilterRef. The last test compares writing a filter directly with writing it through a copy that
 * turns its value into text.
 */
#include "base/fstreamer.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/rawfilter.h"
#include "media/model/tests/filter_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Raw
{
namespace
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

using Bytes = Structures::Int8List;
using Testing::bytesOf;
using Testing::FilterRef;
using Testing::VariantCondition;

// Uses writeTo, which writes the filter as it stands, without attribute records. A failed write is
// reported here, but the bytes gathered so far are still returned and compared by the caller.
Bytes writtenBytes(IFilter* filter)
{
    Bytes bytes;
    IBStream* stream = MediaIO::BinaryStorageStream::create(bytes);
    IBStreamer streamer(stream);
    EXPECT_TRUE(Filter::writeTo(filter, streamer));
    stream->release();
    return bytes;
}

// Takes the list by value, so the stream works on its own copy and constants such as kExample stay
// untouched. The filter outlives both the stream and the bytes.
FilterRef readBack(Bytes bytes)
{
    IBStream* stream = MediaIO::BinaryStorageStream::create(bytes);
    FilterRef filter(Filter::readBinary(stream));
    stream->release();
    return filter;
}

const Bytes kExample =
    bytesOf({0xE8, 0x03, 0,   0,   0,    0,   0,   0,   0x01, 0, 0, 0,                   // and, one child
             0xD0, 0x07, 0,   0,   0x05, 0,   0,   0,   0,    0, 0, 0, 0x08, 0,   0,  0, // contains
             'F',  'i',  'l', 'e', 'N',  'a', 'm', 'e', 0x03, 0, 0, 0, 'k',  'i', 't'});

// The size adds up as 12 bytes for the compound's head, 16 up to the attribute id, 8 for FileName,
// 4 for the value's length and 3 for kit: 43.
TEST(FilterBinary, AnAndHoldingOneConditionIsExactlyItsFortyThreeBytesAndReadsBackEqual)
{
    FilterRef filter(Filter::newCompound(kAnd));
    filter->appendChild(Filter::newCondition("FileName", kContains, "kit"));
    const Bytes bytes = writtenBytes(filter.get());
    ASSERT_EQ(bytes.size(), 43u);
    EXPECT_EQ(bytes, kExample);

    FilterRef back = readBack(bytes);
    ASSERT_TRUE(back);
    ICompoundFilter* compound = back->getCompound();
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->getOperator(), kAnd);
    ASSERT_EQ(compound->getCount(), 1);
    ICondition* condition = compound->getChild(0)->getCondition();
    ASSERT_NE(condition, nullptr);
    EXPECT_STREQ(condition->getAttributeId(), "FileName");
    EXPECT_EQ(condition->getOperator(), kContains);
    EXPECT_FALSE(condition->isNegated());
    EXPECT_STREQ(condition->getValue().getString8(), "kit");
    // Writing the tree again also covers whatever the single checks above do not look at.
    EXPECT_EQ(writtenBytes(back.get()), kExample);
}

TEST(FilterBinary, ANullFilterIsTheEmptyTagAndReadsBackAsNone)
{
    EXPECT_EQ(writtenBytes(nullptr), bytesOf({0, 0, 0, 0}));
    // No filter is the proper result here, yet readBack returns the same empty reference for
    // damaged bytes. The result alone does not tell the two apart.
    EXPECT_FALSE(readBack(bytesOf({0, 0, 0, 0})));
}

TEST(FilterBinary, ANegatedConditionAndNestedCompoundsReadBackAsWritten)
{
    FilterRef filter(Filter::newCompound(kOr));
    filter->appendChild(Filter::newCondition("Tempo", kGreater, "120", true));
    // A compound without children is a legal node: it must come back as a child with count 0, not
    // be dropped or refused.
    filter->appendChild(Filter::newCompound(kAnd));
    FilterRef back = readBack(writtenBytes(filter.get()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getCompound()->getCount(), 2);
    EXPECT_EQ(back->getCompound()->getOperator(), kOr);
    ICondition* condition = back->getCompound()->getChild(0)->getCondition();
    EXPECT_TRUE(condition->isNegated());
    EXPECT_EQ(condition->getOperator(), kGreater);
    EXPECT_EQ(back->getCompound()->getChild(1)->getCompound()->getCount(), 0);
}

// Damaged or hostile bytes never give a filter, nor a compound with a hole.
TEST(FilterBinary, RefusesWhatItCannotReadWhole)
{
    const Bytes condition =
        bytesOf({0xD0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b'});
    ASSERT_TRUE(readBack(condition)); // the well-formed base of the cases below

    // Shortens a list to its first size bytes. The base condition has 22: cutting at 6 ends inside
    // the operator, at 16 right after the id's length and before its one character, and at 21 just
    // before the value's last character.
    auto cut = [](Bytes bytes, std::size_t size)
    {
        bytes.resize(size);
        return bytes;
    };
    // Puts a complete condition behind a compound's head, so these cases fail for the missing or
    // empty child and not for a broken one.
    auto join = [](Bytes a, const Bytes& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"unknown tag", bytesOf({0xE9, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"short tag", bytesOf({0xD0, 0x07})},
        {"short operator", cut(condition, 6)},
        {"short attribute id", cut(condition, 16)},
        {"short value", cut(condition, 21)},
        {"negative text length", bytesOf({0xD0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge text length",
         bytesOf({0xD0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
        {"short count", bytesOf({0xE8, 0x03, 0, 0, 0, 0, 0, 0, 3})},
        {"count 3, one child", join(bytesOf({0xE8, 0x03, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}), condition)},
        {"an empty child", join(bytesOf({0xE8, 0x03, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}), condition)},
        {"huge count", bytesOf({0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    // The row's name is streamed into the failure message, and EXPECT lets the remaining rows run
    // after one fails.
    for (const Case& c : cases)
        EXPECT_FALSE(readBack(c.bytes)) << c.what;
}

TEST(FilterBinary, NestingIsReadUpToTheFixedDepthAndNoFurther)
{
    // Builds a chain in which each compound has exactly one child, so the number of heads equals
    // the nesting depth. The leaf is a condition with empty id and value, 20 bytes in all.
    auto nested = [](int32 compounds)
    {
        Bytes bytes;
        for (int32 level = 0; level < compounds; ++level)
        {
            const Bytes compound = bytesOf({0xE8, 0x03, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
            bytes.insert(bytes.end(), compound.begin(), compound.end());
        }
        const Bytes leaf = bytesOf({0xD0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        bytes.insert(bytes.end(), leaf.begin(), leaf.end());
        return bytes;
    };
    // The limit counts compounds, not the condition below them: kMaxDepth compounds with a leaf
    // are read, and one compound more makes the whole read fail.
    EXPECT_TRUE(readBack(nested(Filter::kMaxDepth)));
    EXPECT_FALSE(readBack(nested(Filter::kMaxDepth + 1)));
}

TEST(FilterBinary, AnIntegerValueTravelsEmptyAsItIsAndAsItsDecimalTextThroughACopy)
{
    VariantCondition source("Tempo", kEqual, FVariant(int64(120)));
    const Bytes asItIs = writtenBytes(&source);
    // The 25 bytes are 16 up to the id, 5 for Tempo and 4 for a value length of zero. writeTo
    // leaves out the number's text; it does not fail.
    ASSERT_EQ(asItIs.size(), 25u);
    EXPECT_EQ(Bytes(asItIs.end() - 4, asItIs.end()), bytesOf({0, 0, 0, 0}));

    // The registry is empty, so the decimal text does not depend on Tempo being a known attribute.
    Testing::RecordAccess noRecords;
    Bytes copied;
    Filter::writeBinary(&source, copied, &noRecords);
    ASSERT_EQ(copied.size(), 28u);
    // The value starts at 21, after the 16 bytes and the five letters of Tempo. Its length 3 and
    // three digits take 7 bytes, which gives the 28.
    EXPECT_EQ(Bytes(copied.begin() + 21, copied.end()), bytesOf({3, 0, 0, 0, '1', '2', '0'}));
}

} // namespace
} // namespace Quelmarsh::QmMedia::Raw
