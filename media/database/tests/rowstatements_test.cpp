/*
 * Runs the statements that delete, move, add and update rows on a real database file and compares
 * what is stored afterwards. A test prepares the SQL and the function under test binds and
 * executes it, so the order of the parameters in that SQL is part of the agreement between them.
 * Rows are set up and read back by file name, apart from the fixture's connection, which works
 * because its statements commit at once.
 */
#include "media/database/archivedcontentset.h"
#include "media/database/mediaurl.h"
#include "media/database/rowstatements.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/service/varnholdaccess.h"

#include <gtest/gtest.h>

// Each case runs in a process of its own: the facade and its registry start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// A real database file whose media table has FileName, MediaContentSet and
// MediaLibraryName columns, and one connection of its own outside any transaction, so
// every statement commits at once.
class RowStatements : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        const std::pair<const char8*, const char16*> columns[] = {{"FileName", u"File Name"},
                                                                  {"MediaContentSet", u"Content Set"},
                                                                  {"MediaLibraryName", u"Library"}};
        // The attributes are registered before the file is opened, because the media table gets
        // its columns from them. Zero means success.
        for (const auto& [id, name] : columns)
            ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                          id, name, kAttributeText, 0, 0, nullptr, nullptr),
                      0);
        file = folder / "varnhold3.db";
        database = open(file);
        connection = database->getDatabase()->acquireConnection(false);
        ASSERT_NE(connection, nullptr);
    }
    void TearDown() override
    {
        // The connection belongs to the database, so it goes back before the reference is dropped,
        // and the base class is torn down last.
        database->getDatabase()->releaseConnection(connection);
        database = nullptr;
        MediaDataBaseTest::TearDown();
    }

    // The depth is worked out from the URL's text alone, so no volume records are needed. The URL
    // is pasted into the SQL and must not contain a single quote.
    void insertRows(const Strings& urls)
    {
        for (const std::string& url : urls)
            execOn(file, "INSERT INTO media (url, depth) VALUES ('" + url + "', " +
                             std::to_string(MediaUrl(url.c_str(), nullptr).getDepth()) + ")");
    }
    Strings urls() { return rowsOf(file, "SELECT url FROM media ORDER BY url"); }

    std::string file;
    IPtr<MediaDataBase> database;
    Sqlite::Connection* connection = nullptr;
};

TEST_F(RowStatements, RemovingAFolderTakesItsRowAndEverythingBelowLiterally)
{
    // Only the first three rows are the folder and its content. If [1] were read as a set, A1
    // would match; A[1]x and A[1]* merely begin with the same text, and a[1] differs in case.
    insertRows({"file://1/A[1]", "file://1/A[1]/x.wav", "file://1/A[1]/sub/y.wav", "file://1/A[1]x",
                "file://1/A1/z.wav", "file://1/a[1]/k.wav", "file://1/A[1]*"});
    Sqlite::Statement byUrl(connection, "DELETE FROM media WHERE url=?");
    Sqlite::Statement below(connection, "DELETE FROM media WHERE url GLOB ?");
    const MediaUrl folderUrl("file://1/A[1]", database.get());

    // The two calls share the work: the first takes the folder's own row, the second what lies
    // below it, for which the URL is turned into an escaped pattern.
    runDeleteByUrl(byUrl, folderUrl);
    runDeleteBelow(below, folderUrl);

    EXPECT_EQ(urls(),
              (Strings{"file://1/A1/z.wav", "file://1/A[1]*", "file://1/A[1]x", "file://1/a[1]/k.wav"}));
}

TEST_F(RowStatements, MovingAFolderRewritesItsRowAndKeepsTheRestOfEachUrlBelow)
{
    struct Case
    {
        const char* source;
        const char* target;
        const char* targetPath;
        Strings expected; // url|depth|FileName, by url
    };
    // In the first case the folder stays at depth 1, so the rows below keep theirs. In the second
    // it moves one level down, so kick.wav goes from 2 to 3 and snare.wav from 3 to 4. Only the
    // folder's row gets a FileName; the others never had one and stay null. The lower-case folder
    // and Drümsx.wav aren't below the source and don't change.
    const Case cases[] = {
        // The source prefix counts characters, not bytes: "ü" is two bytes.
        {"file://1/Drüms",
         "file://1/Beats",
         "/Volumes/S/Beats",
         {"file://1/Beats|1|Beats", "file://1/Beats/kick.wav|2|<null>",
          "file://1/Beats/sub/snare.wav|3|<null>", "file://1/Drümsx.wav|1|<null>",
          "file://1/drüms/kick.wav|2|<null>"}},
        {"file://1/Drüms",
         "file://1/Kits/Bëats",
         "/Volumes/S/Kits/Bëats",
         {"file://1/Drümsx.wav|1|<null>", "file://1/Kits/Bëats|2|Bëats",
          "file://1/Kits/Bëats/kick.wav|3|<null>", "file://1/Kits/Bëats/sub/snare.wav|4|<null>",
          "file://1/drüms/kick.wav|2|<null>"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        // Both cases have to start from the same five rows.
        execOn(file, "DELETE FROM media");
        insertRows({"file://1/Drüms", "file://1/Drüms/kick.wav", "file://1/Drüms/sub/snare.wav",
                    "file://1/drüms/kick.wav", "file://1/Drümsx.wav"});
        // OR IGNORE leaves a row as it was if its new URL would clash with a unique one, instead
        // of failing the statement.
        Sqlite::Statement rowMove(connection,
                                  "UPDATE OR IGNORE media SET url=?, depth=?,FileName=? WHERE url=?");
        Sqlite::Statement belowMove(
            connection,
            "UPDATE OR IGNORE media SET url=? || substr (url,?,10000), depth=depth+? WHERE url GLOB ?");
        auto targetPath = owned(FNPath::newFolderFromUtf8(c.targetPath));

        runMoveStatements(rowMove, belowMove, targetPath.get(), MediaUrl(c.source, database.get()),
                          MediaUrl(c.target, database.get()));

        EXPECT_EQ(rowsOf(file, "SELECT url, depth, FileName FROM media ORDER BY url"), c.expected);
    }
}

TEST_F(RowStatements, VolumeRootsAndNamesAreStoredWithForwardSlashes)
{
    auto volume = owned(new Volume());
    volume->setId(9);
    volume->setSerial(77);
    // The literal holds one backslash, as does the root in the next line; both have to be stored
    // as a forward slash.
    volume->setName(String(u"Sample\\Disk"));
    volume->setRoot(owned(FNPath::newFolderFromUtf8("a\\b")).get());
    volume->setFlags(1);
    Sqlite::Statement insert(connection,
                             "INSERT INTO volumes (id, serial, root, name, flags) VALUES (?,?,?,?,?)");

    runAddVolume(insert, volume.get());

    EXPECT_EQ(rowsOf(file, "SELECT * FROM volumes"), Strings{"9|77|a/b|Sample/Disk|1"});
}

TEST_F(RowStatements, BulkUpdateWritesQuotedLiteralsForKnownAttributesOnly)
{
    VarnholdAccess access;
    std::string sql;
    auto attributes = owned<IAttributes>(new PAttributes());
    // The result is the number of attributes that will be written. At 0 the SQL stays empty, so a
    // caller has to check before preparing it.
    EXPECT_EQ(bulkUpdateSql(attributes.get(), &access, sql), 0);
    EXPECT_EQ(sql, "") << "nothing to assign: nothing to run";

    // No attribute of this name is registered, so there is no column for it and it is left out.
    attributes->set("Unknown", FVariant("x"), 1);
    EXPECT_EQ(bulkUpdateSql(attributes.get(), &access, sql), 0);
    EXPECT_EQ(sql, "");

    // The values stand in the SQL as literals, so the quote in it's is doubled. Each attribute
    // also writes its flags to the f_ column: two attributes make four assignments, yet the result
    // is 2.
    attributes->set("FileName", FVariant(u"it's"), 3);
    attributes->set("MediaLibraryName", FVariant(u"Kit"), 0);
    EXPECT_EQ(bulkUpdateSql(attributes.get(), &access, sql), 2);
    EXPECT_EQ(
        sql,
        R"(UPDATE media SET "FileName"='it''s', "f_FileName"=3, "MediaLibraryName"='Kit', "f_MediaLibraryName"=0 )"
        "WHERE url=? OR url GLOB ?");

    insertRows({"file://1/A", "file://1/A/b.wav", "file://1/AB"});
    Sqlite::Statement update(connection, sql.c_str());
    // The statement takes the folder's URL and then the pattern for what is below. AB equals
    // neither and keeps its nulls.
    update.bindText(1, "file://1/A");
    update.bindText(2, "file://1/A/*");
    update.execute();
    EXPECT_EQ(rowsOf(file, "SELECT url, FileName, f_FileName FROM media ORDER BY url"),
              (Strings{"file://1/A|it's|3", "file://1/A/b.wav|it's|3", "file://1/AB|<null>|<null>"}));
}

TEST_F(RowStatements, ContentSetsOfArchivedRowsAreFoundByTheirLiteralId)
{
    // Both ids are 26 characters long, with the 14th set apart: an underscore here, an X in the
    // other.
    const std::string plainId = "abcdefghijklm_opqrstuvwxyz";
    const std::string kitId = "nopqrstuvwxyzXabcdefghijkl";
    ASSERT_EQ(plainId.size(), kContentSetIdLength);
    ASSERT_EQ(kitId.size(), kContentSetIdLength);
    // The first two rows lie in an archive and differ in having a library name. The third has a
    // full id as well but is a plain file, so its content set must not be found.
    execOn(file, "INSERT INTO media (url, MediaContentSet, MediaLibraryName) VALUES "
                 "('qyxsound://0123/a.wav', 'Pack|" +
                     plainId +
                     "', NULL), "
                     "('qyxsound://0123/b.wav', 'Kit|" +
                     kitId +
                     "', 'Kit Lib'), "
                     "('file://1/c.wav', 'Disk|ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'Disk Lib')");
    struct Case
    {
        std::string text;
        Strings expected; // MediaContentSet/flags, MediaLibraryName/flags
    };
    // The first text is the end of kitId but has only 25 characters, one too few for an id, so it
    // stays as it is. A match replaces the text before the bar as well, mine becoming Pack or Kit,
    // and sets the flags to 2. As wildcards, "_" would match the X in kitId and "%" its Xa. The
    // last id belongs to the row outside the archive.
    const Case cases[] = {
        {"opqrstuvwxyzXabcdefghijkl", {"opqrstuvwxyzXabcdefghijkl/0", "<none>"}},
        {"mine|" + plainId, {"Pack|" + plainId + "/2", "<none>"}},
        {"mine|" + kitId, {"Kit|" + kitId + "/2", "Kit Lib/2"}},
        // "_" and "%" in the id are characters, not wildcards.
        {"other|nopqrstuvwxyz_abcdefghijkl", {"other|nopqrstuvwxyz_abcdefghijkl/0", "<none>"}},
        {"other|nopqrstuvwxyz%bcdefghijkl", {"other|nopqrstuvwxyz%bcdefghijkl/0", "<none>"}},
        {"disk|ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"disk|ABCDEFGHIJKLMNOPQRSTUVWXYZ/0", "<none>"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto attributes = owned<IAttributes>(new PAttributes());
        attributes->set("MediaContentSet", FVariant(c.text.c_str()), 0);
        // Changes the attributes in place, so the results are read from the same object.
        harmonizeContentSet(attributes.get(), connection);
        Strings seen;
        for (const char8* key : {"MediaContentSet", "MediaLibraryName"})
        {
            FVariant value;
            String text;
            uint32 flags = 0;
            // A missing value and one that isn't text both count as none. This is how a library
            // name that is null in the row shows up.
            if (attributes->get(key, value) != kResultOk || !text.fromVariant(value))
            {
                seen.push_back("<none>");
                continue;
            }
            attributes->getFlags(key, flags);
            seen.push_back(std::string(Sqlite::utf8Copy(text).text8()) + "/" + std::to_string(flags));
        }
        EXPECT_EQ(seen, c.expected);
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
