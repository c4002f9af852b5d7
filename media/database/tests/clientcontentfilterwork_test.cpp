#include "base/cityhash.h"
#include "media/database/tests/contentwork_testsupport.h"
#include "media/database/tests/mediareads_testsupport.h"
#include "media/model/scanrequest.h"

#include <gtest/gtest.h>

#include <algorithm>

// Each case runs in a process of its own: the facade starts afresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

class ClientContentFilterTest : public ContentWorkTest
{
protected:
    void SetUp() override
    {
        ContentWorkTest::SetUp();
        // "Ab" only shares A's first letters; "A" itself is a folder row.
        for (const char* below : {"A", "A/x.wav", "A/sub/y.wav", "Ab/q.wav", "B/z.wav", "C/w.wav"})
            execOn(file, "INSERT INTO media (url, depth, volume_id) VALUES ('" + fileUrl(below) + "', 0, " +
                             std::to_string(volumeId) + ")");
    }

    std::string idsOf(const std::vector<std::string>& below)
    {
        std::string ids;
        for (const std::string& path : below)
            ids +=
                (ids.empty() ? "" : ",") + rows("SELECT id FROM media WHERE url='" + fileUrl(path) + "'")[0];
        return ids;
    }

    // Each row "client|media ids" of the table, grouped by client.
    Strings filterRows(const std::string& table, const std::string& column)
    {
        return rows("SELECT client, group_concat(" + column + ") FROM (SELECT client, " + column + " FROM " +
                    table + " ORDER BY " + column + ") GROUP BY client");
    }

    void prepare(const std::vector<std::string>& paths)
    {
        EXPECT_EQ(database->prepareClientContentFilter("Host", pathList(paths)), 0);
        waitForWriter();
    }

    static std::string keyOf(std::initializer_list<const char*> paths)
    {
        uint64 key = 0;
        for (const char* path : paths)
            key ^= cityHash64(path);
        return std::to_string(key);
    }
};

TEST_F(ClientContentFilterTest, RecordsTheRowsBelowTheCoveredPathsUnderTheirKeyOnce)
{
    const std::string key = keyOf({"/Volumes/Samples/A", "/Volumes/Samples/B"});
    {
        LogLevel tracing(4);
        prepare({"/Volumes/Samples/A", "/Volumes/Samples/B", "/Volumes/Other/D"});
    }
    const Strings lines = log.takeTexts();
    const Strings expected = {
        "DataBaseWork - ClientContentFilterPreparationWork::execute_add_MediaId_Filter ------------\n",
        "INSERT into filter_media_id (client, media_id) SELECT " + key +
            " , id from media WHERE ( ( url GLOB ? ) OR ( url GLOB ? ) )\n",
        "ClientContentFilterPreparationWork::execute_add_VolumeId_Filter ------------\n",
        "INSERT into filter_volume_id (client, volume_id) SELECT DISTINCT " + key +
            " , volume_id from media WHERE ( ( url GLOB ? ) OR ( url GLOB ? ) )\n"};
    for (const std::string& line : expected)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;

    // Below A and B, not A's own row, not the row of its namesake "Ab".
    const Strings mediaRows = {key + "|" + idsOf({"A/x.wav", "A/sub/y.wav", "B/z.wav"})};
    const Strings volumeRows = {key + "|" + std::to_string(volumeId)};
    EXPECT_EQ(filterRows("filter_media_id", "media_id"), mediaRows);
    EXPECT_EQ(filterRows("filter_volume_id", "volume_id"), volumeRows);

    // The same set in another order and with a repeat: the key is the same, its rows are there.
    prepare({"/Volumes/Samples/B", "/Volumes/Samples/A", "/Volumes/Samples/A"});
    EXPECT_EQ(filterRows("filter_media_id", "media_id"), mediaRows);
    EXPECT_EQ(filterRows("filter_volume_id", "volume_id"), volumeRows);
    EXPECT_EQ(reportedKinds(), (std::vector<int32>{kChangeContentMaintenance, kChangeContentMaintenance}));
}

TEST_F(ClientContentFilterTest, KeysTellPathsApartByTheirExactText)
{
    // "a" and "A" are two paths: neither cancels the other or stands in for it in the key.
    prepare({"/Volumes/Samples/A", "/Volumes/Samples/a"});
    // The key is compared as the lookups write it: keys above 2^63 are stored as reals.
    auto rowsOfKey = [this](const std::string& key)
    { return rows("SELECT count(*) FROM filter_media_id WHERE client=" + key + " ")[0]; };
    EXPECT_EQ(rowsOfKey(keyOf({"/Volumes/Samples/A", "/Volumes/Samples/a"})), "2");
    EXPECT_EQ(rowsOfKey(keyOf({"/Volumes/Samples/A"})), "0");
    EXPECT_EQ(rowsOfKey(keyOf({"/Volumes/Samples/a"})), "0");
}

TEST_F(ClientContentFilterTest, PathsTheDatabaseDoesNotCoverWriteNothing)
{
    prepare({"/Volumes/Other/A", "/Elsewhere/B"});
    EXPECT_EQ(rows("SELECT count(*) FROM filter_media_id"), Strings{"0"});
    EXPECT_EQ(rows("SELECT count(*) FROM filter_volume_id"), Strings{"0"});
    // Still reported, so that the task it counts for ends.
    EXPECT_EQ(reportedKinds(), std::vector<int32>{kChangeContentMaintenance});
}

TEST_F(ClientContentFilterTest, AMediaIdLookupWithTheKeyFindsOnlyThoseMedia)
{
    prepare({"/Volumes/Samples/A", "/Volumes/Samples/B"});
    auto receiver = owned(new RecordingReceiver);
    IPtr<ListAdapter<IPath>> paths = pathList({"/Volumes/Samples/B", "/Volumes/Samples/A"});
    ScanRequest request;
    request.receiver = receiver.get();
    request.pathList = paths.get();
    request.rootSearch = false;
    request.deep = true;
    request.setFilterStrategy(kMediaId);
    EXPECT_EQ(database->lookupChilds(request), 0);
    std::vector<std::string> found = receiver->delivered();
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::string>{"/Volumes/Samples/A/sub/y.wav", "/Volumes/Samples/A/x.wav",
                                               "/Volumes/Samples/B/z.wav"}));
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
