/*
 * Covers the opening of a catalogue file: making a new one, upgrading or rebuilding an old one,
 * refusing a damaged one, and deleting it before or after use. A case usually prepares the file
 * through execOn, opens it through the fixture and reads the result back through rowsOf, whose
 * separate connection sees what reached the file and not what the object remembers. The later
 * cases go below the open and call the volume upgrade, the info values and the quoting directly.
 */
#include "media/database/mediadatabase.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/tests/mediadatabase_testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Each case runs in a process of its own: the facade and its configuration start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

using MediaDataBaseOpen = MediaDataBaseTest;

std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Strings dbinfo(const std::string& file)
{
    return rowsOf(file, "SELECT key, value FROM dbinfo ORDER BY key");
}

TEST_F(MediaDataBaseOpen, ANewFileHoldsEveryTableTheVersionAndTheCreator)
{
    const std::string file = folder / "varnhold3.db";
    IPtr<MediaDataBase> database = open(file);
    EXPECT_TRUE(database->isNewDatabase());
    EXPECT_EQ(writers.size(), 1u) << "the writer is made by the open";
    EXPECT_EQ(database->getWriter(), writers.front());
    EXPECT_EQ(rowsOf(file, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (Strings{"attribs", "dbinfo", "filter_media_id", "filter_volume_id", "groups", "media",
                       "special_locations", "volumes"}));
    EXPECT_EQ(rowsOf(file, "SELECT sql FROM sqlite_master WHERE name='volumes'"),
              Strings{"CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, root TEXT, name TEXT, "
                      "flags INTEGER)"});
    EXPECT_EQ(dbinfo(file), (Strings{"creatorApp|Zentrome Studio", "creatorBuild|815", "creatorVersion|7.1.2",
                                     "dbversion|3.6.0"}));
    EXPECT_EQ(log.takeTexts().front(), "MediaDataBase::openDatabase: " + file + "\n");

    // A database object takes one file at a time: the second open is refused and leaves nothing on
    // disk.
    auto again = owned(FNPath::newFromUtf8(folder / "other.db"));
    EXPECT_FALSE(database->openDatabase(again.get()));
    EXPECT_EQ(log.takeTexts(), (Strings{"MediaDataBase::openDatabase: " + folder / "other.db" + "\n",
                                        "MediaDataBase::openDatabase: FAILED\n"}));
    EXPECT_EQ(database->getPath()->toUtf8String(), file) << "the open file stays";
    EXPECT_FALSE(std::filesystem::exists(folder / "other.db"));

    // A reopened file is no longer new and reads its creator back, first word only.
    database = nullptr;
    // The pointer is cleared first because the right-hand side runs before the assignment lets go
    // of the old object; otherwise two objects would have the file open at once.
    database = open(file);
    EXPECT_FALSE(database->isNewDatabase());
    EXPECT_STREQ(Sqlite::utf8Copy(database->getCreatorApp()).text8(), "Zentrome");
    EXPECT_EQ(database->getCreatorVersion().minor, 1);
    EXPECT_EQ(database->getCreatorBuild(), 815);
    EXPECT_FALSE(database->getNeedsConversion());
}

// A catalogue that an earlier version left readable to everyone is the user's alone
// once opened, as a new one is from the start.
TEST_F(MediaDataBaseOpen, TheCatalogueIsOwnerOnlyNewOrOld)
{
    // With 022 a file created as 0666 or 0644 would end up as 0644, so the 0600 below comes from
    // the open and not from the process mask.
    const FS::Testing::ScopedUmask permissive(022);
    const std::string file = createFile("varnhold3.db");
    EXPECT_EQ(FS::Testing::modeOf(file), 0600u);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    IPtr<MediaDataBase> database = open(file);
    EXPECT_FALSE(database->isNewDatabase()) << "the catalogue is kept";
    EXPECT_EQ(FS::Testing::modeOf(file), 0600u);
}

TEST_F(MediaDataBaseOpen, MissingCreatorKeysAreStoredAsEmptyTexts)
{
    // Without configured values the creator rows are still written. rowsOf prints NULL as
    // "<null>", so a line ending right after the bar proves an empty text.
    configure({}, false);
    const std::string file = createFile("varnhold3.db");
    EXPECT_EQ(dbinfo(file), (Strings{"creatorApp|", "creatorBuild|", "creatorVersion|", "dbversion|3.6.0"}));
}

// Older files: the version a + b/10 + c/1000 decides the steps, each "strictly below".
TEST_F(MediaDataBaseOpen, TheStoredVersionDecidesTheUpgradeSteps)
{
    // The first five fields describe the file before the open, the rest what is expected of it
    // afterwards; storedAfter is the dbversion row in the file.
    struct Case
    {
        const char* name;
        const char* version; // null: no "dbversion" row
        const char* creator;
        const char* creatorVersion;
        bool hasFlagsColumn; // before the open
        // By the formula above, 2.10.0 gives 2 + 10/10 = 3.0 and so counts as newer than 2.4.0,
        // and 3.2.9 gives 3 + 0.2 + 0.009 = 3.209. A missing row gives -1.0, which lies below the
        // thresholds.
        double number;
        bool flagsAdded;
        bool conversion;
        // In these cases true from 3.0 on; below that the creator and its version decide, as the
        // two Brevanto rows show: 5.0.0 gives true, 4.9.0 false.
        bool utf8;
        bool idsAssigned;
        const char* storedAfter;
    };
    // Read a row as a trace: tindral at 2.2 lacks the column and lies below 2.3, so flags is
    // added, the file needs conversion, volume ids are assigned and 3.6.0 is stored. The newer row
    // shows the other end: 4.0.0 is left as it is and not lowered to 3.6.0.
    const Case cases[] = {
        {"unversioned", nullptr, "Quorvel", "1.0.0", false, -1.0, true, true, false, true, "3.6.0"},
        {"brevanto", "2.4.0", "Brevanto Suite", "5.0.0", true, 2.4, false, true, true, true, "3.6.0"},
        {"brevanto4", "2.4.0", "Brevanto", "4.9.0", true, 2.4, false, true, false, true, "3.6.0"},
        {"tindral", "2.2.0", "Tindral", "2.1.0", false, 2.2, true, true, true, true, "3.6.0"},
        {"quorvel", "2.4.0", "Quorvel", "5.0.0", true, 2.4, false, true, false, true, "3.6.0"},
        {"twoten", "2.10.0", "Quorvel", "1.0.0", true, 3.0, false, false, true, true, "3.6.0"},
        // Not below 2.3: the column stays missing, and so the volumes cannot be read.
        {"twotenold", "2.10.0", "Quorvel", "1.0.0", false, 3.0, false, false, true, false, "3.6.0"},
        {"late", "3.2.9", "Quorvel", "1.0.0", true, 3.209, false, false, true, true, "3.6.0"},
        {"current", "3.6.0", "Quorvel", "1.0.0", true, 3.6, false, false, true, false, "3.6.0"},
        {"newer", "4.0.0", "Quorvel", "1.0.0", true, 4.0, false, false, true, false, "4.0.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = createFile(std::string(c.name) + ".db");
        // createFile has already written rows for the current version, so they go first; otherwise
        // a null version would not mean a file without one.
        execOn(file, "DELETE FROM dbinfo");
        if (c.version)
            execOn(file, std::string("INSERT INTO dbinfo VALUES ('dbversion','") + c.version + "')");
        execOn(file, std::string("INSERT INTO dbinfo VALUES ('creatorApp','") + c.creator + "')");
        execOn(file, std::string("INSERT INTO dbinfo VALUES ('creatorVersion','") + c.creatorVersion + "')");
        execOn(file, "INSERT INTO dbinfo VALUES ('creatorBuild','1')");
        if (!c.hasFlagsColumn) execOn(file, "ALTER TABLE volumes DROP COLUMN flags");
        execOn(file, "INSERT INTO volumes (id, root) VALUES (7, '/Volumes/Drums')");
        execOn(file,
               "INSERT INTO media (depth, url) VALUES (1, 'file://7/kick.wav'), (1, 'file://70/x.wav')");

        IPtr<MediaDataBase> database = open(file);
        // The object keeps the version it found, even though the row in the file may have been
        // raised by now: 2.4 here against 3.6.0 below.
        EXPECT_DOUBLE_EQ(database->getVersion().number(), c.number);
        EXPECT_FALSE(database->isNewDatabase());
        EXPECT_EQ(rowsOf(file, "SELECT count(*) FROM pragma_table_info('volumes') WHERE name='flags'"),
                  Strings{c.hasFlagsColumn || c.flagsAdded ? "1" : "0"});
        if (c.flagsAdded)
        {
            EXPECT_EQ(rowsOf(file, "SELECT flags FROM volumes"), Strings{"0"});
        }
        EXPECT_EQ(database->getNeedsConversion(), c.conversion);
        EXPECT_EQ(database->getTextsAreUtf8(), c.utf8);
        EXPECT_EQ(rowsOf(file, "SELECT url, volume_id FROM media ORDER BY url"),
                  (Strings{c.idsAssigned ? "file://7/kick.wav|7" : "file://7/kick.wav|<null>",
                           "file://70/x.wav|<null>"}));
        EXPECT_EQ(rowsOf(file, "SELECT value FROM dbinfo WHERE key='dbversion'"), Strings{c.storedAfter});
    }
}

// A dbinfo table alone does not make a catalogue: without media the file counts as new, and
// neither the current nor an older stored version saves it from being remade.
TEST_F(MediaDataBaseOpen, AFileWithoutMediaTableIsMadeAnewWithTheCurrentVersion)
{
    for (const char* stored : {"3.6.0", "3.0.0"})
    {
        SCOPED_TRACE(stored);
        const std::string file = folder / (std::string(stored) + ".db");
        execOn(file, "CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT)");
        execOn(file, std::string("INSERT INTO dbinfo VALUES ('dbversion','") + stored + "')");
        execOn(file, "CREATE TABLE leftover (x)");

        IPtr<MediaDataBase> database = open(file);
        EXPECT_TRUE(database->isNewDatabase());
        // Two of the three names are expected: media and volumes were created and leftover was
        // dropped. A rebuild that merely added tables would give 3.
        EXPECT_EQ(
            rowsOf(file, "SELECT count(*) FROM sqlite_master WHERE name IN ('media','volumes','leftover')"),
            Strings{"2"});
        EXPECT_EQ(rowsOf(file, "SELECT value FROM dbinfo WHERE key='dbversion'"), Strings{"3.6.0"});
        EXPECT_NE(database->getWriter(), nullptr);
    }
}

TEST_F(MediaDataBaseOpen, AnUnreadableSchemaFailsTheOpenAndKeepsTheFile)
{
    const std::string file = createFile("varnhold3.db");
    {
        // Both in and out are needed, as a stream opened for output alone would truncate the file.
        std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite's file header fills bytes 0 to 99, so byte 100 starts the root page of the schema
        // table. Overwriting its page type makes the schema unreadable while the header stays
        // intact.
        damage.seekp(100);
        damage.put('\x77');
    }
    // Taken after the damage and before the open, so equality at the end means the failed open
    // wrote nothing.
    const std::string before = bytesOf(file);

    IPtr<MediaDataBase> database = newDatabase();
    auto path = owned(FNPath::newFromUtf8(file));
    EXPECT_FALSE(database->open(path.get(), false));
    EXPECT_EQ(database->getWriter(), nullptr);
    EXPECT_EQ(bytesOf(file), before);
    const Strings lines = log.takeTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MediaDataBase::openDatabase: ERROR: INIT FAILED\n"),
              lines.end());
}

TEST_F(MediaDataBaseOpen, DeleteFirstAndDeleteOnCloseRemoveTheFileAndItsJournal)
{
    const std::string file = createFile("varnhold3.db");
    execOn(file, "INSERT INTO volumes (id, root) VALUES (3, '/Volumes/Old')");
    // Written last, because SQLite looks for a rollback journal of this name when it reads the
    // file and could consume it during the insert above.
    std::ofstream(file + "-journal") << "stale";

    IPtr<MediaDataBase> database = newDatabase();
    auto path = owned(FNPath::newFromUtf8(file));
    ASSERT_TRUE(database->open(path.get(), true));
    EXPECT_TRUE(database->isNewDatabase());
    EXPECT_EQ(rowsOf(file, "SELECT count(*) FROM volumes"), Strings{"0"});
    EXPECT_FALSE(std::filesystem::exists(file + "-journal"));

    database->setDeleteOnClose();
    database = nullptr;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(MediaDataBaseOpen, VolumesTableOfAnOldFileGetsFlagsByWhereTheFileLies)
{
    const std::string mount = folder / "Drums";
    // This file lies in .quelmarsh/databases directly under a mount point, which gives its volumes
    // the flag 1; the next path has a projects folder in between and gives 0.
    const std::string onVolume = mount + "/.quelmarsh/databases/varnhold3.db";
    const std::string elsewhere = mount + "/projects/.quelmarsh/databases/varnhold3.db";
    // Replaces the machine's mount list, so that the temporary folder passes for a volume wherever
    // the test runs.
    FedVolumeRoots roots({"/", mount});
    struct Case
    {
        std::string file;
        bool hasColumn;
        // One entry per inserted row. The last case has the column already, so the values are left
        // alone and stay NULL.
        Strings flags;
    };
    const Case cases[] = {
        {onVolume, false, {"1", "1"}},
        {elsewhere, false, {"0", "0"}},
        {folder / "has/.quelmarsh/databases/varnhold3.db", true, {"<null>", "<null>"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
        execOn(c.file, std::string("CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, root TEXT, "
                                   "name TEXT") +
                           (c.hasColumn ? ", flags INTEGER)" : ")"));
        execOn(c.file, "INSERT INTO volumes (id, root) VALUES (1, '/a'), (2, '/b')");
        auto sqlite = owned(new Sqlite::Database(*owned(FNPath::newFromUtf8(c.file))));
        Sqlite::Connection* connection = sqlite->acquireTransaction(false);
        ASSERT_NE(connection, nullptr);
        auto path = owned(FNPath::newFromUtf8(c.file));
        EXPECT_TRUE(MediaDataBase::upgradeVolumesTable(*path, connection));
        // rowsOf reads over its own connection and would not see an uncommitted change.
        connection->commit();
        sqlite->releaseConnection(connection);
        sqlite->lock();
        sqlite->unlock();
        EXPECT_EQ(rowsOf(c.file, "SELECT flags FROM volumes ORDER BY id"), c.flags);
    }
}

TEST_F(MediaDataBaseOpen, InfoValuesAndQuotingWorkOnTheirOwn)
{
    const std::string file = createFile("varnhold3.db");
    auto sqlite = owned(new Sqlite::Database(*owned(FNPath::newFromUtf8(file))));
    Sqlite::Connection* connection = sqlite->acquireTransaction(false);
    ASSERT_NE(connection, nullptr);
    String value(u"left");
    EXPECT_FALSE(MediaDataBase::setInfoValue(nullptr, "k", "v"));
    EXPECT_FALSE(MediaDataBase::getInfoValue(nullptr, "dbversion", value));
    EXPECT_TRUE(value.isEmpty()) << "emptied first";
    EXPECT_TRUE(MediaDataBase::setInfoValue(connection, "note", "it's"));
    EXPECT_TRUE(MediaDataBase::getInfoValue(connection, "note", value));
    EXPECT_STREQ(Sqlite::utf8Copy(value).text8(), "it's");
    // Storing an empty text succeeds, yet reading it answers false, so a caller cannot tell an
    // empty entry from a missing one.
    EXPECT_TRUE(MediaDataBase::setInfoValue(connection, "note", ""));
    EXPECT_FALSE(MediaDataBase::getInfoValue(connection, "note", value)) << "an empty value counts as none";
    connection->commit();
    sqlite->releaseConnection(connection);
    sqlite->lock();
    sqlite->unlock();

    String text(u"Rock'n'Roll");
    MediaDataBase::quoteSqlText(text);
    EXPECT_STREQ(text.text8(), "Rock''n''Roll");
}

TEST_F(MediaDataBaseOpen, TheDatabaseAnswersItsOwnInterfaceAndDiesAtTheLastRelease)
{
    IPtr<MediaDataBase> database = newDatabase();
    // A value other than null shows that a refused query writes null to the pointer and does not
    // just leave it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(database->queryInterface(IDataBaseObserver::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(database->queryInterface(IDatabaseInstance::iid, nullptr), kInvalidArgument);
    ASSERT_EQ(database->queryInterface(IDatabaseInstance::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<IDatabaseInstance*>(database.get()));
    // The successful query added a reference for the caller. Giving it back returns 1, the
    // reference still held by the database pointer.
    EXPECT_EQ(database->release(), 1u);
    ASSERT_EQ(database->queryInterface(FUnknown::iid, &object), kResultOk);
    EXPECT_EQ(database->release(), 1u);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
