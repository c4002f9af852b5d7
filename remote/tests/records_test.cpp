/*
 * Checks the records as top-level typed values, and their registered compare, copy and move
 * operations. A record is an object header with its tag and field count, then the fields that
 * differ from their defaults, each led by 0x30 plus its index, and 0x21 at the end. Fields left
 * out keep their defaults when read. Expected bytes are put together by hand, so the tests pin the
 * form itself and not just that writer and reader agree.
 */
#include "remote/dataobjects.h"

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

TEST(Records, ADefaultScanArgsIsWrittenWithoutFieldsAndReadsBackEqual)
{
    const auto written = encode(typedValue("Zentrome::ScanArgs", ScanArgs{}));
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(objectHeader("scan-args", 0) + Bytes{0x21}, written.bytes);
    const auto decoded = decode(written.bytes);
    ASSERT_EQ(remoteType("Zentrome::ScanArgs"), decoded.value.type());
    EXPECT_EQ(ScanArgs{}, valueOf<ScanArgs>(decoded.value));
    // Checked separately because the equality above does not look at the file types.
    EXPECT_TRUE(valueOf<ScanArgs>(decoded.value).scanFileTypes.raw.empty());
}

TEST(Records, FieldsThatDifferFromTheDefaultTravelWithTheirIndex)
{
    ScanArgs query;
    query.mediaReceiverID = 7;
    query.filter = {1, 2};
    query.pathList = textOf("p");
    query.scanFileTypes = textOf("t");
    // Four fields travel, with indexes 0, 3, 4 and 5; 1 and 2 are missing because those fields
    // still have their defaults. The filter is a 32-bit count 2 and its two bytes, and the texts
    // are coded the same way.
    const Bytes bytes = objectHeader("scan-args", 4) + Bytes{0x30} + le<int64>(7) + Bytes{0x33} +
                        le<uint32>(2) + Bytes{1, 2} + Bytes{0x34} + le<uint32>(1) + "p" + Bytes{0x35} +
                        le<uint32>(1) + "t" + Bytes{0x21};
    EXPECT_EQ(bytes, encode(typedValue("Zentrome::ScanArgs", query)).bytes);
    const auto decoded = decode(bytes);
    ASSERT_FALSE(decoded.value.isEmpty());
    EXPECT_EQ(query, valueOf<ScanArgs>(decoded.value));
    EXPECT_EQ("t", valueOf<ScanArgs>(decoded.value).scanFileTypes.raw);
}

TEST(Records, TheAttributeTypeTravelsOnlyWhenItDescribesAnAttribute)
{
    RawAttributeRecord record;
    EXPECT_EQ(-1, record.type);
    record.type = 2;
    // The type has index 3 and takes four bytes; the unset fields before it are left out.
    const Bytes withType = objectHeader("raw-attribute-record", 1) + Bytes{0x33, 0x02, 0, 0, 0, 0x21};
    EXPECT_EQ(withType, encode(typedValue("Zentrome::RawAttributeRecord", record)).bytes);

    // Back at -1 the type disappears from the bytes, and the id with index 0 is the only field
    // counted.
    record.type = -1;
    record.id = textOf("x");
    EXPECT_EQ(objectHeader("raw-attribute-record", 1) + Bytes{0x30} + le<uint32>(1) + "x" + Bytes{0x21},
              encode(typedValue("Zentrome::RawAttributeRecord", record)).bytes);

    const auto empty = decode(objectHeader("raw-attribute-record", 0) + Bytes{0x21});
    ASSERT_FALSE(empty.value.isEmpty());
    // Without a type field the result is -1, not 0: the value comes from the default of a new
    // record.
    EXPECT_EQ(-1, valueOf<RawAttributeRecord>(empty.value).type);
    EXPECT_EQ(2, valueOf<RawAttributeRecord>(decode(withType).value).type);
}

TEST(Records, EveryRecordRoundTripsUnderItsTag)
{
    ContentArchive archive;
    archive.versionMajor = 3;
    archive.metaDataUpdateFlags = -5;
    archive.guid = textOf("g");
    archive.protocol = textOf("zip");
    IncludeArgs include;
    include.uri = textOf("/a");
    include.flags = 0x8;
    CollectArgs collect;
    collect.flags = 0x2;
    collect.attrId = textOf("Title");
    collect.filter = {9};
    ResultArgs result;
    result.mediaReceiverID = 11;
    result.flags = 5;
    result.results = textOf("done");
    result.data = {-1, 0, 1};

    // Compares the bytes only up to the tag, since the field count and fields differ from record
    // to record; the decoded value covers the rest. The tag is passed in because it does not
    // always follow from the type's name: IncludeArgs travels as include-record.
    auto roundTrip = [](const char* name, const auto& record, const char* tag)
    {
        SCOPED_TRACE(name);
        const auto written = encode(typedValue(name, record));
        ASSERT_TRUE(written.ok);
        const Bytes prefix = Bytes{0x00, 0x08} + "Zentrome" + Bytes{0x0A, uint8(std::strlen(tag))} + tag;
        // Guards the range below, which would run past the end of a shorter result.
        ASSERT_GE(written.bytes.size(), prefix.size());
        EXPECT_EQ(prefix, Bytes(written.bytes.begin(), written.bytes.begin() + prefix.size()));
        const auto decoded = decode(written.bytes);
        ASSERT_EQ(remoteType(name), decoded.value.type());
        EXPECT_EQ(record, valueOf<std::decay_t<decltype(record)>>(decoded.value));
        // A wrong field count or a field read too short would leave bytes behind.
        EXPECT_EQ(0, decoded.bytesLeft);
    };
    roundTrip("Zentrome::ContentArchive", archive, "content-archive");
    roundTrip("Zentrome::IncludeArgs", include, "include-record");
    roundTrip("Zentrome::CollectArgs", collect, "collect-args");
    roundTrip("Zentrome::ResultArgs", result, "result-args");
}

TEST(Records, ScanArgsEqualityLeavesOutTheFileTypes)
{
    const Core::TypeInfo* type = remoteType("Zentrome::ScanArgs");
    ScanArgs a;
    a.pathList = textOf("/p");
    ScanArgs b = a;
    b.scanFileTypes = textOf("wav");
    EXPECT_TRUE(type->equals(&a, &b));
    b.pathList = textOf("/q");
    EXPECT_FALSE(type->equals(&a, &b));
    b = a;
    // A single zero byte is not the same as an empty filter.
    b.filter = {0};
    EXPECT_FALSE(type->equals(&a, &b));
}

TEST(Records, UnknownTagsAndFieldIndexesFailTheRead)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Each case breaks one thing. The tag is off by a letter or is the type's name instead; 0x36
    // is index 6, one past the file types at 5; a text announces 50 bytes with 2 left; and a coded
    // name was never registered.
    const Case cases[] = {
        {"unknown tag", objectHeader("scan-argz", 0) + Bytes{0x21}},
        {"full name as tag", objectHeader("ScanArgs", 0) + Bytes{0x21}},
        {"index beyond the fields", objectHeader("scan-args", 1) + Bytes{0x36} + le<uint32>(0) + Bytes{0x21}},
        {"text beyond the message", objectHeader("result-args", 1) + Bytes{0x32} + le<uint32>(50) + "ab"},
        {"unknown coded name", codedHeader("Zentrome::Nothing") + le<uint32>(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(decode(c.bytes).value.isEmpty());
    }
    // Meeting an unknown name in a message must not add it to the registry.
    EXPECT_EQ(nullptr, Core::TypeRegistry::instance().lookup("Zentrome::Nothing"));
}

// Copies carry the texts and leave every embedded text's count where it was.
TEST(Records, CopyingARecordLeavesTheCountsOfItsTexts)
{
    const Core::TypeInfo* type = remoteType("Zentrome::ContentArchive");
    ContentArchive source;
    source.guid = textOf("g");
    ContentArchive target;
    // Puts the target's count at 2 and leaves the source's at 1, so a copy that carried the count
    // over would show.
    target.guid.addRef();
    type->copy(&source, &target);
    EXPECT_EQ("g", target.guid.raw);
    EXPECT_EQ(2, target.guid.referenceCount());
    EXPECT_EQ(1, source.guid.referenceCount());
    // Gives back the reference taken above, which returns the count to 1.
    target.guid.release();
}

// Moves copy the numbers, take the byte lists and carry every text with its count.
TEST(Records, MovingARecordCarriesItsTextsWithTheirCounts)
{
    const Core::TypeInfo* type = remoteType("Zentrome::ResultArgs");
    ResultArgs source;
    source.mediaReceiverID = 3;
    source.results = textOf("r");
    // With a count of 2 the source differs from the new target, so the carried count can be seen.
    source.results.addRef();
    source.data = {1, 2, 3};
    // The buffer's address before the move, to show below that the target took over the bytes
    // without copying them.
    const int8* storage = source.data.data();
    ResultArgs target;
    type->move(&source, &target);
    EXPECT_EQ(3, target.mediaReceiverID);
    EXPECT_EQ("r", target.results.raw);
    EXPECT_EQ(2, target.results.referenceCount());
    EXPECT_EQ(-1000, source.results.referenceCount());
    EXPECT_EQ(storage, target.data.data());
    EXPECT_TRUE(source.data.empty());
    // The extra reference was taken on the source but moved with the text, so it is given back on
    // the target.
    target.results.release();
}

} // namespace
} // namespace Quelmarsh::Zentrome
