#include "media/database/rawentrylocation.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/database/volumeroots.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

class RawEntryLocationTest : public ::testing::Test
{
protected:
    RawEntryLocationTest()
    {
        VolumeRoots::instance().invalidate();
        volumes.add("/", 5);
    }
    ~RawEntryLocationTest() override { VolumeRoots::instance().invalidate(); }

    // The value takes over the string it is given, so it gets a heap copy; callers pass literals,
    // which nobody may free.
    static std::shared_ptr<AttrRaw> value(const IPtr<IAttributeRecord>& record, const char8* text)
    {
        auto raw = std::make_shared<AttrRaw>();
        raw->record = record;
        raw->value.adoptString8(strdup(text));
        return raw;
    }

    FedMounts mounts;
    StandInVolumes volumes;
    IPtr<IAttributeRecord> filePath = attributeOf("FilePath", kAttributeUrl);
    IPtr<IAttributeRecord> mediaType = attributeOf("MediaType", kAttributeText);
    IPtr<IAttributeRecord> fileName = attributeOf("FileName", kAttributeText);
};

TEST_F(RawEntryLocationTest, TheTypeFolderMakesAFolderPathNamedInTheFileNameValue)
{
    // The path has no slash at its end and looks like a file, so only the type can make it a
    // folder. An unrelated value comes first and the type before the path, so neither may be
    // expected at a fixed place.
    const RawValueList entry = {value(attributeOf("Genre", kAttributeText), "Drums"),
                                value(mediaType, "Folder"), value(filePath, "/v/a.wav")};
    const RawEntryLocation location = RawEntryLocation::make(&volumes, entry, mediaType, fileName);
    ASSERT_TRUE(location.path);
    EXPECT_TRUE(location.path->isFolder());
    EXPECT_EQ(location.path->toUtf8String(), "/v/a.wav");
    EXPECT_EQ(location.url.getText(), "file://5/v/a.wav");
    ASSERT_TRUE(location.fileName);
    // The new value refers to the very record passed in, not to an equal one.
    EXPECT_EQ(location.fileName->record.get(), fileName.get());
    EXPECT_EQ(location.fileName->value.getKind(), RawEntryLocation::kRawTextType);
    EXPECT_STREQ(location.fileName->value.getString8(), "a.wav");
    EXPECT_EQ(location.fileName->flags, 8);
}

TEST_F(RawEntryLocationTest, AnyOtherTypeOrNoneMakesAFilePath)
{
    // The type is matched with its letter case, so "folder" gives a file path. Null means that the
    // entry has no type at all; without the cast the list would have no common element type.
    for (const char8* type : {"folder", "Audio", static_cast<const char8*>(nullptr)})
    {
        RawValueList entry = {value(filePath, "/v/a.wav")};
        if (type) entry.push_back(value(mediaType, type));
        const RawEntryLocation location = RawEntryLocation::make(&volumes, entry, mediaType, fileName);
        ASSERT_TRUE(location.path);
        EXPECT_FALSE(location.path->isFolder()) << (type ? type : "no type");
    }
}

TEST_F(RawEntryLocationTest, AnEntryWithoutPathHasNoPlace)
{
    const RawValueList entry = {value(mediaType, "Folder")};
    const RawEntryLocation location = RawEntryLocation::make(&volumes, entry, mediaType, fileName);
    EXPECT_FALSE(location.path);
    EXPECT_EQ(location.url.getText(), "");
    // Even without a path there is a file name value, with empty text.
    EXPECT_STREQ(location.fileName->value.getString8(), "");
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
