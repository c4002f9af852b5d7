/*
 * Pins the exact SQL text of the lookup, collect and listing builders without opening a database.
 * Each case fills an input, builds the statement and compares the whole string, so even a changed
 * space fails it. Paths and depths stand as "?" in the SQL, and the display text shows the same
 * statement with the values filled in. Strategy, root search, path list and client rows together
 * decide which conditions appear.
 */
#include "media/database/collectstatements.h"
#include "media/database/lookupstatements.h"
#include "media/database/scannerlistings.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

const std::string C = "id, depth, url";
// The same folder in the two pattern languages, GLOB with "*" and LIKE with "%". Paired with depth
// 2 it means the direct children of Drums.
const std::string folderGlob = "file://1/Drums/*";
const std::string folderLike = "file://1/Drums/%";

LookupStatementInput lookupOf(FilterStrategy strategy, bool rootSearch, bool hasPathList, bool deep,
                              std::vector<PathPattern> patterns, std::string filter = "")
{
    LookupStatementInput input;
    input.columns = C;
    input.filter = std::move(filter);
    // The key goes into the SQL as it stands, trailing space included, which explains the two
    // spaces in "client=42  AND". clientRows is left at its default; cases that need it set it
    // themselves.
    input.clientKey = "42 ";
    input.strategy = strategy;
    input.rootSearch = rootSearch;
    input.hasPathList = hasPathList;
    input.deep = deep;
    input.patterns = std::move(patterns);
    return input;
}

TEST(LookupStatements, PathFormsWithTheirDisplayTexts)
{
    struct Case
    {
        const char* what;
        LookupStatementInput input;
        std::string sql;
        std::string display;
    };
    const Case cases[] = {
        {"one folder, GLOB, not deep", lookupOf(kUrlsGlob, false, true, false, {{folderGlob, 2}}),
         "SELECT " + C + " FROM media" + " WHERE " + "( ( " + "url GLOB " + "? " + "AND depth=" + "? " +
             " ) )",
         "SELECT ... FROM media WHERE ( ( url GLOB 'file://1/Drums/*' AND depth=2  ) )"},
        {"the same as root search", lookupOf(kUrlsGlob, true, true, false, {{folderGlob, 2}}),
         "SELECT " + C + " FROM media WHERE " + "( ( " + " url GLOB 'file://*' " + " ) OR ( " + "url GLOB " +
             "? " + "AND depth=" + "? " + " ) )",
         "SELECT ... FROM media WHERE ( (  url GLOB 'file://*'  ) OR ( url GLOB 'file://1/Drums/*' AND "
         "depth=2  ) )"},
        {"root search without paths or filter", lookupOf(kUrlsGlob, true, false, false, {}),
         "SELECT " + C + " FROM media", "SELECT ... FROM media"},
        {"root search without paths, filter", lookupOf(kUrls, true, false, false, {}, " \"Tempo\"=120"),
         "SELECT " + C + " FROM media WHERE  \"Tempo\"=120", "SELECT ... FROM media WHERE  \"Tempo\"=120"},
        {"two folders, escaped LIKE, deep, filter",
         lookupOf(kUrls, false, true, true, {{"file://1/a\\_b/%", 2}, {folderLike, 2}}, "(x OR y)"),
         "SELECT " + C +
             " FROM media WHERE ( ( url LIKE ? ESCAPE '\\'  ) OR ( url LIKE ? ESCAPE '\\'  ) ) AND(x OR y)",
         "SELECT ... FROM media WHERE ( ( url LIKE 'file://1/a\\_b/%' ESCAPE '\\'  ) OR ( url LIKE "
         "'file://1/Drums/%' ESCAPE '\\'  ) ) AND(x OR y)"},
        {"strategies without filter rows use LIKE", lookupOf(kMediaId, false, true, false, {{folderLike, 2}}),
         "SELECT " + C + " FROM media WHERE ( ( url LIKE ? ESCAPE '\\' AND depth=?  ) )",
         "SELECT ... FROM media WHERE ( ( url LIKE 'file://1/Drums/%' ESCAPE '\\' AND depth=2  ) )"},
    };
    for (const Case& c : cases)
    {
        const LookupStatements built = buildLookupStatements(c.input);
        EXPECT_EQ(built.first.sql, c.sql) << c.what;
        EXPECT_EQ(built.first.display, c.display) << c.what;
        EXPECT_FALSE(built.second) << c.what;
        // A root search without a path list has no "?" in its SQL, so there is nothing to bind.
        EXPECT_EQ(built.bindPaths, !(c.input.rootSearch && !c.input.hasPathList)) << c.what;
    }
}

TEST(LookupStatements, ClientFilterRowsDecideAloneAndTheSecondStatementSkipsWhatTheyDelivered)
{
    // A path list is announced here, yet once the client has filter rows the join replaces the
    // path condition and no path is bound.
    LookupStatementInput byMedia = lookupOf(kMediaId, false, true, false, {}, " \"Tempo\"=1");
    byMedia.clientRows = true;
    LookupStatements built = buildLookupStatements(byMedia);
    EXPECT_EQ(built.first.sql,
              "SELECT " + C +
                  " FROM media INNER JOIN filter_media_id on filter_media_id.media_id = media.id "
                  " WHERE  filter_media_id.client=42  AND \"Tempo\"=1");
    EXPECT_FALSE(built.bindPaths);
    EXPECT_FALSE(built.second);

    // The strategy picks the table and the join: volume ids match media.volume_id, media ids match
    // media.id.
    LookupStatementInput byVolume = lookupOf(kVolumeId, true, true, false, {});
    byVolume.clientRows = true;
    built = buildLookupStatements(byVolume);
    EXPECT_EQ(built.first.sql, "SELECT " + C +
                                   " FROM media INNER JOIN filter_volume_id on filter_volume_id.volume_id = "
                                   "media.volume_id  WHERE  filter_volume_id.client=42 ");
    ASSERT_TRUE(built.second);
    EXPECT_EQ(built.second->sql, "SELECT " + C +
                                     " FROM media WHERE  url LIKE 'file://%' AND NOT EXISTS (SELECT 1 FROM "
                                     "filter_volume_id WHERE filter_volume_id.client=42 AND "
                                     "filter_volume_id.volume_id = media.volume_id) ");
    // The same input as a root search now gets a second statement too, and the attribute filter
    // applies there as well.
    byMedia.rootSearch = true;
    built = buildLookupStatements(byMedia);
    ASSERT_TRUE(built.second);
    EXPECT_EQ(built.second->sql, "SELECT " + C +
                                     " FROM media WHERE  url LIKE 'file://%' AND NOT EXISTS (SELECT 1 FROM "
                                     "filter_media_id WHERE filter_media_id.client=42 AND "
                                     "filter_media_id.media_id = media.id)  AND \"Tempo\"=1");
}

CollectStatementInput collectOf(FilterStrategy strategy, bool rootSearch, bool hasPathList,
                                std::vector<PathPattern> patterns)
{
    CollectStatementInput input;
    // Already quoted by the caller; the builders insert it unchanged in the select list, the
    // NOTNULL test and the ORDER BY.
    input.column = "\"MediaRating\"";
    input.clientKey = "42 ";
    input.strategy = strategy;
    input.rootSearch = rootSearch;
    input.hasPathList = hasPathList;
    input.patterns = std::move(patterns);
    return input;
}

TEST(CollectStatements, FormsOfTheQueryAndTheRootQuery)
{
    const std::string X = "\"MediaRating\"";
    // NOTNULL keeps rows without a value from adding a NULL to the distinct values.
    EXPECT_EQ(buildCollectSql(collectOf(kUrlsGlob, false, true, {{folderGlob, 2}})),
              "SELECT DISTINCT " + X + " FROM media" + " WHERE " + "( ( " + "url GLOB ? " + "AND depth=? " +
                  " ) ) AND " + X + " NOTNULL" + " ORDER BY " + X);
    EXPECT_EQ(buildCollectSql(collectOf(kUrlsGlob, true, false, {})),
              "SELECT DISTINCT " + X + " FROM media" + " WHERE " + X + " NOTNULL" + " ORDER BY " + X);

    // The same folder twice is not merged: two patterns give two groups, so the marks match the
    // patterns one to one. The filter is wrapped in parentheses because an OR inside it would
    // otherwise bind more loosely than the AND before it.
    CollectStatementInput twoFolders = collectOf(kUrls, true, true, {{folderLike, 2}, {folderLike, 2}});
    twoFolders.deep = true;
    twoFolders.filter = " \"Tempo\"=1";
    EXPECT_EQ(
        buildCollectSql(twoFolders),
        "SELECT DISTINCT " + X +
            " FROM media WHERE ( ( url LIKE 'file://%'  ) OR ( url LIKE ? ESCAPE '\\'  ) OR ( url LIKE ? "
            "ESCAPE '\\'  ) ) AND " +
            X + " NOTNULL AND ( \"Tempo\"=1)  ORDER BY " + X);

    // The client's rows of its own strategy's table, restricted to this client.
    CollectStatementInput clientRows = collectOf(kVolumeId, false, true, {});
    clientRows.clientRows = true;
    EXPECT_EQ(
        buildCollectSql(clientRows),
        "SELECT DISTINCT " + X +
            " FROM media INNER JOIN filter_volume_id on filter_volume_id.volume_id = media.volume_id  WHERE  "
            "filter_volume_id.client=42 AND " +
            X + " NOTNULL ORDER BY " + X);

    EXPECT_EQ(buildRootCollectSql(collectOf(kMediaId, true, true, {})),
              "SELECT DISTINCT " + X + " FROM media WHERE url GLOB 'file://*' AND " + X +
                  " NOTNULL ORDER BY " + X);
    EXPECT_EQ(buildRootCollectSql(collectOf(kMediaId, true, false, {})),
              "SELECT DISTINCT " + X + " FROM media WHERE " + X + " NOTNULL ORDER BY " + X);
}

TEST(ListingStatements, FolderAndFileListingsWithTheirDisplayTexts)
{
    const char* select =
        "SELECT url, depth, FileName, MediaType, FileDModified, FileWriteProtect, FileScanState FROM media";
    // The last argument ends in a comparison and the builder adds the "?" after it. "depth>=" with
    // 2 takes every level below Drums, while "depth=" takes the direct children alone.
    StatementText folders = buildListingStatement({folderGlob, 2}, " AND MediaType='Folder'", " AND depth>=");
    EXPECT_EQ(folders.sql, std::string(select) + " WHERE url GLOB ? AND MediaType='Folder' AND depth>=?");
    EXPECT_EQ(folders.display,
              std::string(select) + " WHERE url GLOB 'file://1/Drums/*' AND MediaType='Folder' AND depth>=2");
    StatementText files = buildListingStatement({folderGlob, 2}, "", " AND depth=");
    EXPECT_EQ(files.sql, std::string(select) + " WHERE url GLOB ? AND depth=?");
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService
