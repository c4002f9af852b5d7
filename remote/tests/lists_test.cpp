/*
 * Checks the list coders and the compare and move operations registered for list types. A list is
 * a 32-bit count followed by its elements; a text element is its length and letters, and a record
 * element is its bare fields, without the tag, field indexes and end byte of a top-level record.
 * The tests get each coder from the list's registered type by name. They compare its output with
 * bytes written out by hand, then read those bytes back.
 */
#include "remote/dataobjects.h"

#include "core/ioregistry.h"
#include "core/typeregistry.h"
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
using DTOIPC::Testing::le;

constexpr const char* kTextList = "Zentrome::EncodedString___array_list";

// The name must be that of a registered type that has a coder, since the pointer is dereferenced
// directly.
Core::BinaryIO& coderOf(const char* listName)
{
    return *remoteType(listName)->binaryIO.load();
}

TEST(Lists, TextListsHaveThisForm)
{
    struct Case
    {
        const char* what;
        EncodedStringList list;
        bool swap;
        Bytes bytes;
    };
    // Two texts take 15 bytes: 4 for the count, 4 + 1 for a and 4 + 2 for bc. Swapping turns round
    // the count and the lengths but not the letters.
    const Case cases[] = {
        {"empty", {}, false, Bytes{0, 0, 0, 0}},
        {"two texts",
         {textOf("a"), textOf("bc")},
         false,
         Bytes{2, 0, 0, 0, 1, 0, 0, 0, 'a', 2, 0, 0, 0, 'b', 'c'}},
        {"swapped", {textOf("a")}, true, Bytes{0, 0, 0, 1, 0, 0, 0, 1, 'a'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto written = coderBytes(coderOf(kTextList), &c.list, c.swap);
        EXPECT_TRUE(written.ok);
        EXPECT_EQ(c.bytes, written.bytes);
        // Starts with an entry, so a read that appended to the list would fail the comparison.
        EncodedStringList back{textOf("left over")};
        ASSERT_TRUE(readWith(coderOf(kTextList), &back, c.bytes, c.swap));
        EXPECT_EQ(c.list, back);
    }
    const EncodedStringList two{textOf("a"), textOf("bc")};
    // As a typed value the list is the coded header followed by the same bytes the coder writes
    // alone.
    EXPECT_EQ(codedHeader(kTextList) + Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 2, 0, 0, 0, 'b', 'c'}),
              encode(typedValue(kTextList, two)).bytes);
}

TEST(Lists, RecordElementsAreTheirFieldsInOrderWithNothingLeftOut)
{
    ContentArchive archive;
    archive.versionMajor = 1;
    archive.versionMinor = 2;
    archive.metaDataUpdateFlags = 3;
    archive.guid = textOf("g");
    archive.protocol = textOf("p");
    // The leading 1 is the element count. The five zero lengths between g and p are the texts left
    // unset: without indexes, the reader can tell fields apart only by their position, so each one
    // has to be written.
    const Bytes archiveBytes = le<uint32>(1) + le<int32>(1) + le<int32>(2) + le<int64>(3) + le<uint32>(1) +
                               "g" + le<uint32>(0) + le<uint32>(0) + le<uint32>(0) + le<uint32>(0) +
                               le<uint32>(0) + le<uint32>(1) + "p";
    RawAttributeRecord attribute;
    attribute.id = textOf("id");
    attribute.precision = 2;
    attribute.marks = 4;
    // The -1 is the type's default, which a top-level record would leave out. Precision takes 2
    // bytes and marks 8.
    const Bytes attributeBytes = le<uint32>(1) + le<uint32>(2) + "id" + le<uint32>(0) + le<uint32>(0) +
                                 le<int32>(-1) + le<int16>(2) + le<uint64>(4);
    IncludeArgs include;
    include.uri = textOf("/u");
    include.flags = 0x10;
    // The flags take 8 bytes here, although 0x10 would fit in one.
    const Bytes includeBytes = le<uint32>(1) + le<uint32>(2) + "/u" + le<uint64>(0x10);

    const ContentArchiveList archives{archive};
    const RawAttributeRecordList attributes{attribute};
    const IncludeArgsList includes{include};
    EXPECT_EQ(archiveBytes, coderBytes(coderOf("Zentrome::ContentArchive___array_list"), &archives).bytes);
    EXPECT_EQ(attributeBytes,
              coderBytes(coderOf("Zentrome::RawAttributeRecord___array_list"), &attributes).bytes);
    EXPECT_EQ(includeBytes, coderBytes(coderOf("Zentrome::IncludeArgs___array_list"), &includes).bytes);

    ContentArchiveList archivesBack;
    RawAttributeRecordList attributesBack;
    IncludeArgsList includesBack;
    ASSERT_TRUE(readWith(coderOf("Zentrome::ContentArchive___array_list"), &archivesBack, archiveBytes));
    ASSERT_TRUE(
        readWith(coderOf("Zentrome::RawAttributeRecord___array_list"), &attributesBack, attributeBytes));
    ASSERT_TRUE(readWith(coderOf("Zentrome::IncludeArgs___array_list"), &includesBack, includeBytes));
    EXPECT_EQ(archives, archivesBack);
    EXPECT_EQ(attributes, attributesBack);
    EXPECT_EQ(includes, includesBack);
}

TEST(Lists, AFailedReadSaysSoAndKeepsWhatItAnnounced)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::size_t size;
    };
    // In the first case the count 3 is accepted and a is read, then the second text announces 9
    // bytes where 2 are left. In the second case 4294967295 elements are announced with 4 bytes to
    // follow, and the list is not sized for them. In the third the count itself lacks its last
    // byte.
    const Case cases[] = {
        {"second of three cut short", le<uint32>(3) + le<uint32>(1) + "a" + le<uint32>(9) + "bc", 3},
        {"count beyond the message", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0},
        {"count cut short", Bytes{2, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The old entry must be gone after each failure: the sizes expected are 3 and 0, and the
        // first element of the three is a.
        EncodedStringList list{textOf("old")};
        EXPECT_FALSE(readWith(coderOf(kTextList), &list, c.bytes));
        ASSERT_EQ(c.size, list.size());
        if (c.size == 3)
        {
            EXPECT_EQ("a", list[0].raw);
            // The text cut short stays empty and does not keep the bc that was there.
            EXPECT_TRUE(list[1].raw.empty() && list[2].raw.empty());
        }
    }
    // Through the whole reader a failed list gives an empty value, so no half-filled list reaches
    // the caller.
    EXPECT_TRUE(decode(codedHeader(kTextList) + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}).value.isEmpty());
}

TEST(Lists, CompareElementByElementInOrderAndMoveTheirStorage)
{
    const Core::TypeInfo* type = remoteType(kTextList);
    EncodedStringList ab{textOf("a"), textOf("b")};
    EncodedStringList ba{textOf("b"), textOf("a")};
    const EncodedStringList empty;
    const EncodedStringList alsoEmpty;
    EXPECT_TRUE(type->equals(&empty, &alsoEmpty));
    // The same texts in another order are not equal.
    EXPECT_FALSE(type->equals(&ab, &ba));
    EXPECT_FALSE(type->equals(&ab, &empty));

    // Taken before the move: finding this address in the target afterwards proves that the buffer
    // changed hands and no element was copied.
    const EncodedString* storage = ab.data();
    type->move(&ab, &ba);
    EXPECT_TRUE(ab.empty());
    EXPECT_EQ(storage, ba.data());
}

} // namespace
} // namespace Quelmarsh::Zentrome
