/*
 * Builds the schema of an old file by hand, lets the table upgrade it, and reads the result back
 * from SQLite's own catalogue. The version number passed to the upgrade decides which steps run,
 * and the names and columns found afterwards show how far it got. Index repair is a second entry
 * point, which also empties the two filter tables. All of it works on the fixture's one
 * connection.
 */
#include "media/database/tests/mediatable_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

class MediaTableUpgrade : public MediaFileFixture
{
protected:
    // The tables a file of version 3.0 has.
    void createVersion30()
    {
        ASSERT_TRUE(exec("CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, "
                         "MediaContentSet TEXT, f_MediaContentSet INTEGER)"));
        ASSERT_TRUE(exec("CREATE UNIQUE INDEX f1 ON media (url)"));
        ASSERT_TRUE(exec("CREATE UNIQUE INDEX f2 ON media (url, depth)"));
        ASSERT_TRUE(
            exec("CREATE TABLE attribs (id TEXT PRIMARY KEY, type INTEGER, name TEXT, precision INTEGER, "
                 "flags INTEGER)"));
    }

    // What the upgrade added, in the order it added it.
    std::vector<std::string> addedInOrder()
    {
        // New rows in sqlite_master get rising rowids, so sorting by rowid gives the order of
        // creation. The excluded names are the ones createVersion30 made, plus the indexes SQLite
        // makes by itself for the TEXT primary key.
        return column(
            "SELECT name FROM sqlite_master WHERE name NOT IN ('media','f1','f2','attribs') AND name NOT "
            "LIKE 'sqlite_autoindex%' ORDER BY rowid");
    }

    std::vector<std::string> columnsOf(const std::string& tableName)
    {
        // The table name is pasted into the SQL, so it must not contain a quote. Sorting by cid
        // puts a newly added column last, which is why the tests look at back().
        return column("SELECT name FROM pragma_table_info('" + tableName + "') ORDER BY cid");
    }
};

TEST_F(MediaTableUpgrade, Version30RunsEveryStepInOrder)
{
    createVersion30();
    EXPECT_TRUE(table->upgrade(connection, 3.0));
    EXPECT_EQ(addedInOrder(), (std::vector<std::string>{"groups", "filter_media_id", "filter_volume_id", "f3",
                                                        "special_locations", "idxMediaContentSet"}));
    // Added columns don't show up as names in sqlite_master, so these steps need a check of their
    // own.
    EXPECT_EQ(columnsOf("attribs").back(), "group_id");
    EXPECT_EQ(columnsOf("media").back(), "volume_id");
}

TEST_F(MediaTableUpgrade, AFailedStepEndsTheUpgrade)
{
    createVersion30();
    // This table is in the way when the upgrade wants to create its own groups. The name found
    // below is therefore the test's table, and attribs still ending in flags shows that no later
    // step ran.
    ASSERT_TRUE(exec("CREATE TABLE groups (id TEXT)"));
    EXPECT_FALSE(table->upgrade(connection, 3.0));
    EXPECT_EQ(addedInOrder(), std::vector<std::string>{"groups"});
    EXPECT_EQ(columnsOf("attribs").back(), "flags");
}

TEST_F(MediaTableUpgrade, OnlyStepsAboveTheVersionRun)
{
    createVersion30();
    ASSERT_TRUE(table->upgrade(connection, 3.0));
    const std::vector<std::string> upgraded = schemaNames();
    // With the index gone, its step becomes visible: 3.6 leaves the count at 0, while 3.5 brings
    // the index back. The 3.6 call has to come first for that reason.
    ASSERT_TRUE(exec("DROP INDEX idxMediaContentSet"));

    // 3.5 stands for major 3, minor 5, patch 0; 3.6 and later add nothing.
    EXPECT_TRUE(table->upgrade(connection, 3 + 6 / 10.0));
    EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE name='idxMediaContentSet'"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(table->upgrade(connection, 3 + 5 / 10.0));
    EXPECT_EQ(schemaNames(), upgraded);
}

TEST_F(MediaTableUpgrade, IndexStepsRepairOldFilesAndEveryOpenEmptiesTheClientFilters)
{
    createVersion30();
    ASSERT_TRUE(table->upgrade(connection, 3.0));
    // One row in each table makes the sum 2, so it reaches 0 only if both are emptied.
    ASSERT_TRUE(exec("INSERT INTO filter_media_id VALUES (1, 2)"));
    ASSERT_TRUE(exec("INSERT INTO filter_volume_id VALUES (1, 3)"));
    EXPECT_TRUE(table->upgradeIndexes(connection, 3 + 6 / 10.0));
    EXPECT_EQ(
        column("SELECT (SELECT count(*) FROM filter_media_id) + (SELECT count(*) FROM filter_volume_id)"),
        std::vector<std::string>{"0"});

    // A 2.0 file had the old index set; it is rebuilt.
    ASSERT_TRUE(exec("CREATE INDEX f1f2 ON media (depth)"));
    ASSERT_TRUE(exec("CREATE INDEX f1f3 ON media (depth, url)"));
    ASSERT_TRUE(exec("INSERT INTO filter_media_id VALUES (1, 2)"));
    EXPECT_TRUE(table->upgradeIndexes(connection, 2.0));
    // The pattern f% leaves out idxMediaContentSet. f1f2 and f1f3 must be gone, f1 to f3 present.
    EXPECT_EQ(
        column("SELECT name FROM sqlite_master WHERE tbl_name='media' AND type='index' AND name LIKE 'f%' "
               "ORDER BY name"),
        (std::vector<std::string>{"f1", "f2", "f3"}));
    EXPECT_EQ(column("SELECT count(*) FROM filter_media_id"), std::vector<std::string>{"0"});

    // A failed index step ends the operation before the filters are emptied.
    ASSERT_TRUE(exec("INSERT INTO filter_media_id VALUES (1, 2)"));
    // The call above already removed f1f2 and f1f3, so the same steps can't succeed a second time.
    EXPECT_FALSE(table->upgradeIndexes(connection, 2.0));
    EXPECT_EQ(column("SELECT count(*) FROM filter_media_id"), std::vector<std::string>{"1"});
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
