/*
 * Checks what the media table makes of database rows: attribute values with flags, packed raw
 * data, file or folder paths, and volume ids. Most tests call withColumns to give the table object
 * and the file the same columns, insert rows by SQL, and then let onRow run a query over the
 * table's own select list. The table finds its values by their index in that list, so the query
 * handed to it must be built from the list as it is at that moment.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/packedrows.h"
#include "media/model/pattributes.h"

#include <gtest/gtest.h>

#include <optional>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

// Keeps the column list of the table object and the columns of the file in step, which the reading
// methods rely on.
class MediaTableRows : public MediaFileFixture
{
protected:
    // Adds the records to the table object and gives the file their columns.
    void withColumns(const std::vector<IPtr<IAttributeRecord>>& records)
    {
        // These pointers only borrow; the caller's records keep the objects alive until the SQL is
        // built.
        std::vector<IAttributeRecord*> plain;
        for (const auto& record : records)
        {
            ASSERT_TRUE(table->addColumnRecord(record));
            plain.push_back(record.get());
        }
        createMediaTable(plain);
    }

    // Positions a query over the select list on the row with the id and hands it on.
    template <class Use>
    void onRow(int64 id, Use use)
    {
        // The select list is fetched anew at each call, so a column retired between two calls is
        // gone from the query as well.
        const std::string sql = "SELECT " + selectList() + " FROM media WHERE id=" + std::to_string(id);
        Sqlite::Query query(connection, sql.c_str(), true);
        // A missing row fails here and the callback is not run. The assertion leaves this helper
        // only, not the test that called it.
        ASSERT_TRUE(query.step()) << sql;
        use(query);
    }

    // Gives the path with " folder" or " file" behind it, so one comparison covers both the text
    // and the kind. A row for which the table finds no path gives nullopt.
    std::optional<std::string> pathOfRow(int64 id)
    {
        std::optional<std::string> text;
        onRow(id,
              [&](Sqlite::Query& query)
              {
                  FNPath* path = table->pathFromRow(query, kCP_Utf8);
                  if (!path) return;
                  text = path->toUtf8String() + (path->isFolder() ? " folder" : " file");
                  // The path comes with a reference that belongs to this callback; the text has
                  // been copied out before it is given back.
                  path->release();
              });
        return text;
    }
};

TEST_F(MediaTableRows, SelectListNamesEveryColumnAsQuotedIdentifier)
{
    withColumns({attributeOf("MediaType", kAttributeText), attributeOf("FileName", kAttributeText)});
    EXPECT_EQ(selectList(), R"(id, depth, url, "MediaType", "f_MediaType", "FileName", "f_FileName")");

    // An id that holds a double quote names its own columns and still selects.
    auto odd = attributeOf(R"(Odd"Id)", kAttributeText);
    // The media table already exists by now, so the object and the file get this column
    // separately, and both must arrive at the same quoted name.
    ASSERT_TRUE(table->addColumnRecord(odd));
    ASSERT_TRUE(exec(R"(ALTER TABLE media ADD COLUMN "Odd""Id" TEXT)"));
    ASSERT_TRUE(exec(R"(ALTER TABLE media ADD COLUMN "f_Odd""Id" INTEGER)"));
    EXPECT_EQ(selectList(), R"(id, depth, url, "MediaType", "f_MediaType", "FileName", "f_FileName", )"
                            R"("Odd""Id", "f_Odd""Id")");
    ASSERT_TRUE(exec(R"(INSERT INTO media (id, url, "Odd""Id") VALUES (1, 'file://1/a', 'x'))"));
    // The third record has its value at 3 + 2 * 2 = 7.
    onRow(1, [](Sqlite::Query& query) { EXPECT_STREQ(query.getText(7), "x"); });
}

TEST_F(MediaTableRows, ReadsEveryValuePresentWithItsFlags)
{
    // The converter makes the table accept this depth record, so the test reaches the reading code
    // with it.
    auto depth = owned<IAttributeRecord>(new HandMadeRecord("Level", kAttributeDepth, u"Level"));
    withColumns({attributeOf("Title", kAttributeText), attributeOf("Count", kAttributeInteger),
                 attributeOf("Loop", kAttributeYesNo), attributeOf("Speed", kAttributeReal), depth,
                 attributeOf("Missing", kAttributeText)});
    // createMediaTable declares the value columns as TEXT, so SQLite stores 120 and 98.5 as text
    // here; reading by the record's type must still give numbers.
    ASSERT_TRUE(
        exec("INSERT INTO media (id, url, Title, f_Title, Count, f_Count, Loop, f_Loop, Speed, f_Speed, "
             "Level, f_Level) VALUES (1, 'file://1/a', 'Bäss', 4, 120, 0, 1, 0, 98.5, 0, 3, 8)"));

    auto set = owned(new PAttributes);
    onRow(1, [&](Sqlite::Query& query) { table->readAttributes(query, set, kCP_Utf8); });

    FVariant value;
    ASSERT_EQ(set->get("Title", value), kResultOk);
    // Checked first because a std::u16string must not be built from a null pointer.
    ASSERT_NE(value.getString16(), nullptr);
    EXPECT_EQ(std::u16string(value.getString16()), u"Bäss");
    uint32 flags = 0;
    EXPECT_EQ(set->getFlags("Title", flags), kResultOk);
    EXPECT_EQ(flags, 4u);
    ASSERT_EQ(set->get("Count", value), kResultOk);
    EXPECT_EQ(value.getInt(), 120);
    ASSERT_EQ(set->get("Loop", value), kResultOk);
    EXPECT_EQ(value.getInt(), 1);
    ASSERT_EQ(set->get("Speed", value), kResultOk);
    EXPECT_DOUBLE_EQ(value.getFloat(), 98.5);
    // A depth column gives no value; a NULL column gives nothing at all.
    EXPECT_FALSE(set->contains("Level"));
    EXPECT_FALSE(set->contains("Missing"));
}

TEST_F(MediaTableRows, PacksOnlyTheValuesPresent)
{
    withColumns({attributeOf("Title", kAttributeText), attributeOf("Count", kAttributeInteger),
                 attributeOf("Speed", kAttributeReal)});
    // Title and Count stay NULL, so the one packed value comes from the last of the three columns
    // and its index cannot be mistaken for a running number.
    ASSERT_TRUE(exec("INSERT INTO media (id, url, Speed, f_Speed) VALUES (1, 'file://1/a', 97.25, 8)"));
    ASSERT_TRUE(exec("INSERT INTO media (id, url) VALUES (2, 'file://1/b')"));

    auto packed = owned(new PAttributes);
    onRow(1, [&](Sqlite::Query& query) { table->getRawAttributesFromQuery(query, packed, kCP_Utf8); });
    FVariant data;
    ASSERT_EQ(packed->get("RawData", data), kResultOk);
    auto* stream = castToObject<FMemoryStream>(data.getObject());
    ASSERT_NE(stream, nullptr);

    // The record names the select-list index of its value column: 3 + 2 * 2.
    std::vector<IAttributeRecord*> byColumn(8, nullptr);
    // The local variable keeps the record alive while byColumn holds its plain pointer.
    auto speed = table->findColumn("Speed");
    byColumn[7] = speed.get();
    auto unpacked = owned(new PAttributes);
    // Unpacking has to start at the first byte of what was packed.
    stream->rewind();
    ASSERT_TRUE(MediaIO::unpackRawData(*stream, *unpacked, byColumn));
    // The NULL columns left no entries behind.
    EXPECT_EQ(unpacked->count(), 1);
    FVariant value;
    ASSERT_EQ(unpacked->get("Speed", value), kResultOk);
    EXPECT_DOUBLE_EQ(value.getFloat(), 97.25);

    // A row without any value gets no RawData entry at all, not an empty stream.
    auto empty = owned(new PAttributes);
    onRow(2, [&](Sqlite::Query& query) { table->getRawAttributesFromQuery(query, empty, kCP_Utf8); });
    EXPECT_FALSE(empty->contains("RawData"));
}

TEST_F(MediaTableRows, FolderRowsGiveFolderPathsEvenAfterAColumnInFrontRetires)
{
    volumes.add("/Volumes/Samples", 1);
    withColumns({attributeOf("Title", kAttributeText), attributeOf("MediaType", kAttributeText)});
    // The MediaType value decides between folder and file, and NULL counts as a file. Volume 9 was
    // never added, so row 4 has no path to give.
    ASSERT_TRUE(exec("INSERT INTO media (id, url, MediaType) VALUES (1, 'file://1/Drums', 'Folder'), "
                     "(2, 'file://1/Drums/kick.wav', 'Audio'), (3, 'file://1/b.wav', NULL), "
                     "(4, 'file://9/unknown', 'Folder')"));

    EXPECT_EQ(pathOfRow(1), "/Volumes/Samples/Drums folder");
    EXPECT_EQ(pathOfRow(2), "/Volumes/Samples/Drums/kick.wav file");
    EXPECT_EQ(pathOfRow(3), "/Volumes/Samples/b.wav file");
    EXPECT_EQ(pathOfRow(4), std::nullopt);

    // Retiring Title moves MediaType to the front of the select list; its index follows.
    ASSERT_TRUE(table->removeAttribute(connection, "Title"));
    // MediaType was the second record at 3 + 2 * 1 = 5 and is now the first.
    EXPECT_EQ(table->getMediaTypeColumn(), 3);
    // At the old index 5 this query has no column any more, so the row is a folder only if the new
    // index is used.
    EXPECT_EQ(pathOfRow(1), "/Volumes/Samples/Drums folder");
}

TEST_F(MediaTableRows, KnowsOnlyVolumeRootsItHasRecordsOf)
{
    volumes.add("/Volumes/Samples", 1);
    FNPath* known = FNPath::newFolderFromUtf8("/Volumes/Samples");
    FNPath* unknown = FNPath::newFolderFromUtf8("/Volumes/Other");
    EXPECT_TRUE(table->hasVolumeForRoot(known));
    EXPECT_FALSE(table->hasVolumeForRoot(unknown));
    // Asking about a root only looks it up and must not create a volume for it.
    EXPECT_TRUE(volumes.created.empty());
    // A table object without volumes answers no for every root.
    EXPECT_FALSE(MediaTable(nullptr).hasVolumeForRoot(known));
    known->release();
    unknown->release();
}

TEST_F(MediaTableRows, EachRowWithoutVolumeGetsItsOwnVolume)
{
    volumes.add("/Volumes/One", 1);
    volumes.add("/Volumes/Two", 2);
    volumes.add("/Volumes/Three", 3);
    createMediaTable({});
    // Row 4 has its volume already; the others start as NULL, and each must be filled from its own
    // url, not with one value for all.
    ASSERT_TRUE(exec("INSERT INTO media (id, url, volume_id) VALUES (1, 'file:///x', NULL), "
                     "(2, 'file://1/a', NULL), (3, 'file://2/b', NULL), (4, 'file://3/c', 3), "
                     "(5, 'file://1', NULL), (6, 'file://10/x', NULL)"));

    EXPECT_TRUE(table->fillVolumeIds(connection));
    // file:///x names no volume and stays NULL; the root row file://1 belongs to volume
    // 1, file://10 does not.
    EXPECT_EQ(column("SELECT volume_id FROM media ORDER BY id"),
              (std::vector<std::string>{"<null>", "1", "2", "3", "1", "16"}));
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
