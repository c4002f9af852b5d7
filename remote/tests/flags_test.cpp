/*
 * Checks how flag words are coded and compared. FlagsCoder moves one 64-bit word as eight bytes,
 * and each flags type listed here also travels as a coded typed value under its full name. The
 * first tests call the coder directly through coderBytes and readWith, the later ones take the
 * path of a whole message through encode and decode or use the registered comparisons.
 */
#include "remote/flags.h"

#include "core/ioregistry.h"
#include "remote/flagsio.h"
#include "remote/tests/remote_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

using namespace Testing;
using DTOIPC::Testing::codedHeader;
using DTOIPC::Testing::decode;
using DTOIPC::Testing::encode;

TEST(FlagsCoder, WritesTheWordAsEightBytesInTheCodersOrder)
{
    struct Case
    {
        int64 word;
        bool swap;
        Bytes bytes;
    };
    // Swapping reverses all eight bytes: 0x20000000 has its set byte at position 3 in
    // little-endian order and at position 4 when swapped. The word is signed, so -2 is 0xFE
    // followed by seven 0xFF.
    const Case cases[] = {
        {0x1, false, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0x1, true, {0, 0, 0, 0, 0, 0, 0, 1}},
        {-2, false, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x20000000, true, {0, 0, 0, 0, 0x20, 0, 0, 0}},
    };
    IO::FlagsCoder<ScanArgsFlags> io;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word);
        ScanArgsFlags flags;
        flags.word = c.word;
        const auto written = coderBytes(io, &flags, c.swap);
        EXPECT_TRUE(written.ok);
        EXPECT_EQ(c.bytes, written.bytes);
        ScanArgsFlags back;
        // Reads the expected bytes, not the written ones, so the reader is checked independently
        // of the writer.
        ASSERT_TRUE(readWith(io, &back, c.bytes, c.swap));
        EXPECT_EQ(c.word, back.word);
    }
}

TEST(FlagsCoder, FewerThanEightBytesFailTheRead)
{
    IO::FlagsCoder<MessageFlags> io;
    MessageFlags flags;
    // One byte short is a failure, not a word filled up with zeros.
    EXPECT_FALSE(readWith(io, &flags, Bytes(7, 0xFF)));
    EXPECT_FALSE(readWith(io, &flags, Bytes{}));
}

TEST(ScanStatesFlags, OnlyTheSecondWordCountsTravelsAndIsRead)
{
    const ScanStatesFlags a{1, 5};
    const ScanStatesFlags b{2, 5};
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a < b);
    // The first words, 9 and 1, would order these the other way round; 4 < 5 in the second word
    // decides.
    EXPECT_LT((ScanStatesFlags{9, 4}), a);

    IO::FlagsCoder<ScanStatesFlags> io;
    const auto first = coderBytes(io, &a);
    const auto second = coderBytes(io, &b);
    EXPECT_EQ((Bytes{5, 0, 0, 0, 0, 0, 0, 0}), first.bytes);
    EXPECT_EQ(first.bytes, second.bytes);

    // Starts with 42 in the first word to show that a read leaves it alone.
    ScanStatesFlags reader{42, 0};
    ASSERT_TRUE(readWith(io, &reader, first.bytes));
    EXPECT_EQ(42, reader.first);
    EXPECT_EQ(5, reader.word);
}

// One typed value of the flags type written in coder form and read back.
template <class Flags>
void expectCodedValue(const char* name)
{
    SCOPED_TRACE(name);
    Flags flags;
    // Bits 0 and 7 are set, so the low byte is 0x81 and the other seven must stay zero, with no
    // sign carried up from bit 7.
    flags.word = 0x81;
    const auto written = encode(typedValue(name, flags));
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(codedHeader(name) + Bytes({0x81, 0, 0, 0, 0, 0, 0, 0}), written.bytes);
    const auto decoded = decode(written.bytes);
    // Stops the test on a wrong type, because the cast below relies on it.
    ASSERT_EQ(remoteType(name), decoded.value.type());
    EXPECT_EQ(0x81, static_cast<const Flags*>(decoded.value.value())->word);
}

TEST(FlagsTypes, TravelAsCodedTypedValuesUnderTheirFullNames)
{
    expectCodedValue<CollectArgsFlags>("Zentrome::CollectArgsFlags");
    expectCodedValue<IncludeFlags>("Zentrome::IncludeFlags");
    expectCodedValue<MessageFlags>("Zentrome::MessageFlags");
    expectCodedValue<RemoveFlags>("Zentrome::RemoveFlags");
    expectCodedValue<ResultFlags>("Zentrome::ResultFlags");
    expectCodedValue<ScanArgsFlags>("Zentrome::ScanArgsFlags");
    expectCodedValue<ScanStatesFlags>("Zentrome::ScanStatesFlags");
}

TEST(FlagsTypes, OrderAsSignedWords)
{
    const Core::TypeInfo* type = remoteType("Zentrome::ResultFlags");
    ResultFlags negative;
    // As an unsigned word -1 would be the largest value and come after 1.
    negative.word = -1;
    ResultFlags one;
    one.word = 1;
    EXPECT_TRUE(type->less(&negative, &one));
    EXPECT_FALSE(type->less(&one, &negative));
    EXPECT_FALSE(type->equals(&one, &negative));
}

} // namespace
} // namespace Quelmarsh::Zentrome
