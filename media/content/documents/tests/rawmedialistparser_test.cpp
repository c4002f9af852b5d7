/*
 * Parses small patch documents from a DocumentStream with RawMediaListParser and checks what a
 * medium line becomes: a list of raw values, each tied to an attribute record. The first test
 * follows text encoding, column order and the depth column's record. The second looks values up
 * again with findRawValue and findRawValueByName. Both register the common attributes before
 * parsing, because the expected records are the ones the same write access hands out.
 */
#include "media/content/documents/rawmedialistparser.h"

#include "media/content/documents/depthattributerecord.h"
#include "media/content/documents/tests/documentstream.h"
#include "media/content/documents/tests/medialisttestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::DocumentStream;
using Testing::RecordingWriteAccess;

TEST(RawMediaListParser, KeepsUtf8AndGivesEachValueItsColumnsRecord)
{
    RecordingWriteAccess access;
    Testing::registerCommonAttributes(access);
    // The extra [Attribute] line adds depth as a fourth column. 'Café', 0 reads back as Café/0 and
    // 3, 1 as 3/1, while the path and the depth have no second item and show 0.
    DocumentStream stream(Testing::kCommonColumns + "[Attribute] Key = 'depth'\n"
                                                    "[Medium] '/m/caf\xC3\xA9', 'Caf\xC3\xA9', 0, 3, 1, 2\n");
    RawMediaListParser parser(stream.get(), &access);
    auto media = parser.parse();
    ASSERT_TRUE(media);
    ASSERT_EQ(media->size(), 1u);
    const RawValueList& values = *media->front();
    ASSERT_EQ(values.size(), 4u);

    EXPECT_EQ(Testing::describeLine(values), "/m/caf\xC3\xA9/0 Caf\xC3\xA9/0 3/1 2/0");
    EXPECT_EQ(values[1]->value.getKind(), FVariant::kString8) << "texts stay 8-bit";
    EXPECT_FALSE(values[1]->param->displayName.isWideString()) << "display names too";
    const char8* ids[] = {"FilePath", "Title", "Tempo"};
    // Compares addresses, so an equal copy of a registered record would fail here.
    for (size_t column = 0; column < 3; ++column)
        EXPECT_EQ(values[column]->record.get(), access.lookupAttributeRecord(ids[column])) << ids[column];

    IAttributeRecord* depth = values[3]->record.get();
    // The depth column takes its record from the shared instance. An ASSERT, because the lines
    // below dereference the pointer.
    ASSERT_EQ(depth, DepthAttributeRecord::instance());
    EXPECT_STREQ(depth->getName(), "depth");
    EXPECT_EQ(depth->getType(), kAttributeDepth);
    EXPECT_EQ(std::u16string(depth->getDisplayName()), u"dummy");
    EXPECT_EQ(depth->getPrecision(), 2);
    EXPECT_FALSE(depth->hasFlags(~0u));
    EXPECT_EQ(depth->getValueConverter(), nullptr);
}

TEST(RawMediaListParser, RawValuesAreFoundByRecordThenById)
{
    RecordingWriteAccess access;
    Testing::registerCommonAttributes(access);
    DocumentStream stream(Testing::kCommonColumns + "[Medium] '/m/a', 'A', 0, 3, 1\n");
    // The parser is a temporary and is gone after this statement, so the list is used without it
    // from here on.
    auto media = RawMediaListParser(stream.get(), &access).parse();
    ASSERT_TRUE(media);
    RawValueList values = *media->front();
    // Inserting in front moves each parsed value up by one: path 1, title 2, tempo 3. The indexes
    // below count on that.
    values.insert(values.begin(), std::make_shared<AttrRaw>()); // a value without a record is passed

    IAttributeRecord* title = access.lookupAttributeRecord("Title");
    EXPECT_EQ(findRawValue(values, title), values[2]);
    EXPECT_EQ(findRawValueByName(values, "Tempo"), values[3]);

    // Another record of the same id is found by its id; an unknown id finds nothing.
    IPtr<IAttributeRecord> otherTempo =
        owned<IAttributeRecord>(AttributeRecord::create("Tempo", u"", 1, 2, 0, nullptr));
    IPtr<IAttributeRecord> unknown =
        owned<IAttributeRecord>(AttributeRecord::create("Mood", u"", 1, 2, 0, nullptr));
    EXPECT_EQ(findRawValue(values, otherTempo), values[3]);
    EXPECT_EQ(findRawValue(values, unknown), nullptr);
    // A null record finds nothing, although the first value has no record either: the two nulls do
    // not match.
    EXPECT_EQ(findRawValue(values, nullptr), nullptr);
}

} // namespace
} // namespace Quelmarsh::QmMedia
