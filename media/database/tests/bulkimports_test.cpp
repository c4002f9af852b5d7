/*
 * Runs imports of media lists and SQL documents against a real database file, then checks the
 * rows, the log and what observers hear. BulkImports mounts a volume, writes documents into its
 * content root and opens the database; SqlImports adds a known volume, and ImportDecisions swaps
 * the writer for a recording one. An import code reports only what was queued, so the tests wait
 * for idle() before they read the file. Rows are read from the file by path instead of through the
 * database object under test.
 */
#include "base/tests/finisheswithin.h"
#include "media/database/bulkrawimportwork.h"
#include "media/database/contentimport.h"
#include "media/database/mediadatabase.h"
#include "media/database/mediaurl.h"
#include "media/database/rawinsertstatement.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/model/databasechangeitem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// The imports of a content root's documents into a real database file through its
// writer. Each case runs in a process of its own: the facade and its registry start
// fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// The kind and path of every committed item, as the observers hear them.
class KindJournal : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    // Notifications may arrive while the test thread goes on, so the list is guarded by the mutex
    // that kinds() takes too. The zero-filled buffer makes an item without a path show up as its
    // number and an empty text.
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override
    {
        std::lock_guard guard(mutex);
        for (int32 i = 0; i < changes->size(); ++i)
        {
            IDataBaseChangeItem* item = changes->at(i);
            char16 text[IPath::kPathBufferUnits] = {};
            if (item->getPath()) item->getPath()->getFullText(text);
            seen.push_back(std::to_string(item->getType()) + " " + Sqlite::utf8Copy(String(text)).text8());
        }
    }
    // Returns a copy and clears nothing, so a test sees everything since SetUp, unlike the log,
    // which is emptied when taken.
    Strings kinds()
    {
        std::lock_guard guard(mutex);
        return seen;
    }

private:
    std::mutex mutex;
    Strings seen;
};

constexpr const char* kHeader = "[DocType] 'Quelmarsh MediaList'\n[Version] '1.0'\n[Encoding] 'utf-8'\n";

// A mounted volume with the content root "<volume>/Content", a database file with its
// writer, the path attribute and the text attributes FileName, MediaType,
// MediaLibraryName and Category.
class BulkImports : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        // A registration answers 0 on success. Anything else ends the setup here, before a file is
        // made that the tests would misread.
        for (const auto& [id, name] :
             {std::pair{"FileName", u"File Name"}, std::pair{"MediaType", u"Media Type"},
              std::pair{"MediaLibraryName", u"Library"}, std::pair{"Category", u"Category"}})
            ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                          id, name, kAttributeText, 0, 0, nullptr, nullptr),
                      0);
        ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                      "FilePath", u"Path", kAttributeUrl, 0, 0, nullptr, nullptr),
                  0);
        volume = mounts.newFolder("Volume");
        mounts.mount({volume});
        // Drops the volume roots cached earlier, so that the newly mounted volume is found.
        VolumeRoots::instance().invalidate();
        root = volume + "/Content";
        std::filesystem::create_directories(root + "/.quelmarsh");
        file = createFile("varnhold3.db");
        database = owned(new MediaDataBase());
        // Set before open, so messages written while opening are caught as well.
        database->setLogWriter(&log);
        ASSERT_TRUE(database->open(owned(FNPath::newFromUtf8(file)).get(), false));
        database->addObserver(&journal);
    }
    void TearDown() override
    {
        // The journal is a member of the fixture, so it is taken off while both it and the
        // database still exist.
        database->removeObserver(&journal);
        database = nullptr;
        VolumeRoots::instance().invalidate();
        MediaDataBaseTest::TearDown();
    }

    void writeDocument(const char* name, const std::string& text)
    {
        // Binary mode keeps line ends and bytes such as 0xE9 as given. The temporary stream closes
        // at the end of the statement, so the document is complete when an import starts.
        std::ofstream(root + "/.quelmarsh/" + name, std::ios::binary) << text;
    }
    // A media list over url, MediaType, MediaLibraryName, Category and the user
    // attribute "Mood", one line per entry.
    void writeMediaList(const Strings& media)
    {
        // The order of the attribute lines sets the order of the values in each medium line;
        // entry() has to follow it.
        std::string text = std::string(kHeader) + "[Attribute] Key = 'url'\n"
                                                  "[Attribute] Key = 'MediaType', Type = 'TEXT'\n"
                                                  "[Attribute] Key = 'MediaLibraryName', Type = 'TEXT'\n"
                                                  "[Attribute] Key = 'Category', Type = 'TEXT'\n"
                                                  "[Attribute] Key = 'Mood', Type = 'TEXT', Name = 'Mood'\n";
        for (const std::string& medium : media)
            text += "[Medium] " + medium + "\n";
        writeDocument("varnhold_insert.medialist", text);
    }
    // One entry: path below the root (or absolute), type, library, category and mood with their flags.
    std::string entry(const std::string& below, const char* type, const char* library, const char* category,
                      int categoryFlags, const char* mood = "calm") const
    {
        // The url stands alone and each further value is followed by its flag: a kick.wav entry
        // ends in 'Audio', 0, 'Lib', 0, 'Drums', 2, 'calm', 0. Texts go in unescaped, so a caller
        // doubles a quote itself, as in it''s.
        const std::string path = below.front() == '/' ? below : root + "/" + below;
        return "'" + path + "', '" + type + "', 0, '" + library + "', 0, '" + category + "', " +
               std::to_string(categoryFlags) + ", '" + mood + "', 0";
    }

    IPtr<FNPath> contentRoot() const { return owned(FNPath::newFolderFromUtf8(root)); }
    bool idle()
    {
        // Gives the writer up to 30 seconds and answers false after that, so a stuck writer fails
        // the test instead of hanging it.
        return Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                     [&] { return database->writerQueueCount(true) == 0; });
    }
    Strings rows(const std::string& columns)
    {
        // Sorted by url, so expected rows don't depend on the order of insertion. The order is by
        // bytes: Kit/Old comes before Kit/kick.wav.
        return rowsOf(file, "SELECT " + columns + " FROM media ORDER BY url");
    }
    // The id of the mounted volume in the file, and its "file://<id>/".
    std::string volumeId()
    {
        const Strings ids = rowsOf(file, "SELECT id FROM volumes WHERE root='" + volume + "'");
        // Unless exactly one row matches, a text that can't be an id is returned, and the
        // comparison that uses it fails visibly.
        return ids.size() == 1 ? ids[0] : "<no volume>";
    }
    std::string volumeUrl()
    {
        const Strings ids = rowsOf(file, "SELECT printf('%x', id) FROM volumes WHERE root='" + volume + "'");
        return ids.size() == 1 ? "file://" + ids[0] + "/" : "<no volume>";
    }
    Strings logLines(const std::string& start)
    {
        Strings found;
        // Taking the texts empties the log, so lines with another start are lost too and a later
        // call sees only newer lines.
        for (const std::string& line : log.takeTexts())
            if (line.rfind(start, 0) == 0) found.push_back(line);
        return found;
    }

    FedMounts mounts;
    std::string volume, root, file;
    IPtr<MediaDataBase> database;
    KindJournal journal;
};

TEST_F(BulkImports, ARawImportGivesDeclaredAttributesTheirColumnsAndInsertsTheEntriesOfItsRoot)
{
    // Covers a folder, a flagged value, a doubled quote and a path outside the root.
    writeMediaList({entry("Kit", "Folder", "Lib", "", 0), entry("Kit/kick.wav", "Audio", "Lib", "Drums", 2),
                    entry("Kit/snare.wav", "Audio", "Lib", "Drums", 0, "it''s"),
                    entry("/elsewhere/x.wav", "Audio", "Lib", "Evil", 0)});
    EXPECT_EQ(database->importContent(contentRoot(), 65001, false), kSuccessImportMediaListInsert);
    ASSERT_TRUE(idle());

    const std::string url = volumeUrl();
    const std::string id = volumeId();
    // Depth counts the steps below the volume: Content/Kit is 2, Content/Kit/kick.wav is 3.
    // FileName is not in the list; it comes from the last part of the path and carries flag 8. The
    // empty Category of the folder is stored as empty text, not as NULL.
    EXPECT_EQ(rows("url, depth, volume_id, FileName, f_FileName, MediaType, Category, f_Category, Mood"),
              (Strings{url + "Content/Kit|2|" + id + "|Kit|8|Folder||0|calm",
                       url + "Content/Kit/kick.wav|3|" + id + "|kick.wav|8|Audio|Drums|2|calm",
                       url + "Content/Kit/snare.wav|3|" + id + "|snare.wav|8|Audio|Drums|0|it's"}));
    // Sorted by id, so the content root got the lower one. The media still belong to the mounted
    // volume, as their volume_id shows.
    EXPECT_EQ(rowsOf(file, "SELECT root FROM volumes ORDER BY id"), (Strings{root, volume}))
        << "the root became a volume; the dropped entry made none";
    // Mood is not registered by the fixture; its declaration in the media list is what adds it to
    // attribs.
    EXPECT_EQ(rowsOf(file, "SELECT id, type FROM attribs WHERE id='Mood'"), Strings{"Mood|TEXT"});
    EXPECT_EQ(logLines("BulkInsertRawMetaDataWork::modifyDb"),
              Strings{"BulkInsertRawMetaDataWork::modifyDb - " + root +
                      " - dropped, outside the content root: /elsewhere/x.wav\n"});
    EXPECT_EQ(journal.kinds(), (Strings{"0 " + root, "5 " + root}));
}

TEST_F(BulkImports, AForcedImportRewritesTheFlaggedValuesOfStoredMediaAndDropsTheUnnamedRows)
{
    writeMediaList({entry("Kit", "Folder", "Lib", "", 0), entry("Kit/kick.wav", "Audio", "Lib", "Drums", 2),
                    entry("Kit/Old", "Folder", "Lib", "", 0),
                    entry("Kit/Old/a.wav", "Audio", "Lib", "Pad", 0)});
    ASSERT_EQ(database->importContent(contentRoot(), 65001, false), kSuccessImportMediaListInsert);
    ASSERT_TRUE(idle());
    // FileName is not part of the media list, so this edit shows whether a forced import leaves
    // alone what the list doesn't name.
    execOn(file, "UPDATE media SET FileName='Renamed by hand', depth=depth WHERE url LIKE '%kick.wav'");

    // Kit/Old has no line of its own any more while a file in it still has one. Category is
    // flagged 2 on kick.wav and 0 on the others, so each rule has its row.
    writeMediaList({entry("Kit", "Folder", "Lib 2", "", 0),
                    entry("Kit/kick.wav", "Audio", "Lib 2", "Perc", 2, "x"),
                    entry("Kit/Old/a.wav", "Audio", "Lib 2", "Keys", 0),
                    entry("Kit/new.wav", "Audio", "Lib 2", "Fx", 0)});
    // Media are already stored below the root, so the unforced import is refused with a code and
    // queues nothing.
    EXPECT_EQ(database->importContent(contentRoot(), 65001, false), kCountLargerThenOne);
    EXPECT_EQ(database->importContent(contentRoot(), 65001, true), kSuccessImportMediaListInsert);
    ASSERT_TRUE(idle());

    const std::string url = volumeUrl();
    // For kick.wav, Drums becomes Perc because of flag 2, while Mood stays calm although the list
    // says x with flag 0. For a.wav, Pad stays although the list says Keys. The new file takes all
    // its values from the list.
    EXPECT_EQ(rows("url, depth, FileName, MediaLibraryName, Category, f_Category, Mood"),
              (Strings{url + "Content/Kit|2|Kit|Lib 2||0|calm",
                       url + "Content/Kit/Old/a.wav|4|a.wav|Lib 2|Pad|0|calm",
                       url + "Content/Kit/kick.wav|3|Renamed by hand|Lib 2|Perc|2|calm",
                       url + "Content/Kit/new.wav|3|new.wav|Lib 2|Fx|0|calm"}))
        << "only flagged values and the library name are rewritten; the unnamed folder's own row goes";
    // The rows alone would not show a failed statement that was passed over, so the log must be
    // free of SQLite errors as well.
    for (const std::string& line : log.takeTexts())
        EXPECT_EQ(line.find("SQLITE"), std::string::npos) << line;
}

TEST_F(BulkImports, WithoutAMediaListBothPassesReportTheFailureAndNoRowChanges)
{
    execOn(file, "INSERT INTO media (url, depth) VALUES ('file://9/kept.wav', 1)");
    // Called directly, because importContent would answer kNoMetaDataFile and queue nothing. The 0
    // means the work was accepted; the failure shows up only in the log.
    ASSERT_EQ(database->importRawMetaData(contentRoot(), false), 0);
    ASSERT_TRUE(idle());
    EXPECT_EQ(
        logLines("BulkInsertRawMetaDataWork::"),
        (Strings{"BulkInsertRawMetaDataWork::prepareModifyDb - '" + root + "'\n",
                 "BulkInsertRawMetaDataWork::prepareModifyDb - '" + root + "': ERROR reading media list.\n",
                 "BulkInsertRawMetaDataWork::performModifyDb - " + root + "\n",
                 "BulkInsertRawMetaDataWork::performModifyDb - " + root + " - Error: stream == nullptr\n"}));
    // The row stored beforehand is still there, so a list that can't be read doesn't count as a
    // list without media.
    EXPECT_EQ(rows("url"), Strings{"file://9/kept.wav"});
    EXPECT_EQ(journal.kinds(), (Strings{"0 " + root, "5 " + root}));
}

TEST_F(BulkImports, EntriesWithoutAPathAreSkippedOneByOneAndTheFailureIsReported)
{
    // No url column: no entry has a path.
    writeDocument("varnhold_insert.medialist", std::string(kHeader) +
                                                   "[Attribute] Key = 'MediaType', Type = 'TEXT'\n"
                                                   "[Medium] 'Audio', 0\n"
                                                   "[Medium] 'Folder', 0\n");
    // The code is still success, since it is settled before any entry is read.
    EXPECT_EQ(database->importContent(contentRoot(), 65001, false), kSuccessImportMediaListInsert);
    ASSERT_TRUE(idle());

    EXPECT_EQ(rows("url"), Strings{});
    const std::string skipped =
        "BulkInsertRawMetaDataWork::modifyDb - " + root + " - Item Error: no url value\n";
    // Two entries give two skipped lines, and a closing line repeats the error for the whole run.
    // So the first bad entry doesn't stop the second from being read.
    EXPECT_EQ(logLines("BulkInsertRawMetaDataWork::"),
              (Strings{"BulkInsertRawMetaDataWork::prepareModifyDb - '" + root + "'\n",
                       "BulkInsertRawMetaDataWork::performModifyDb - " + root + "\n", skipped, skipped,
                       "BulkInsertRawMetaDataWork::performModifyDb - " + root + " - Error: no url value\n"}));
    EXPECT_EQ(journal.kinds(), (Strings{"0 " + root, "5 " + root}));
}

TEST_F(BulkImports, AMigrationCarriesTheStoredValuesOverOntoTheListedMedia)
{
    writeMediaList({entry("Kit/kick.wav", "Audio", "Lib", "Drums", 2),
                    entry("Kit/snare.wav", "Audio", "Lib", "Drums", 0),
                    entry("/elsewhere/x.wav", "Audio", "Lib", "Evil", 0)});
    // What the older installation held, already moved to the new place.
    auto stored = owned<IMedium>(ProxyMedium::createWithPath(
        owned(FNPath::newFromUtf8(root + "/Kit/kick.wav"))->asInterface(), nullptr));
    // The three values have different flags, to show which of them get past the values of the
    // list.
    stored->getAttributes()->set("Category", FVariant("Mine"), 1);
    stored->getAttributes()->set("MediaType", FVariant("Old type"), 0x10);
    stored->getAttributes()->set("FileName", FVariant("old name"), 8);
    auto migrated = owned<ITList<IMedium>>(new ListAdapter<IMedium>);
    migrated->addItem(stored);

    // Handed straight to the writer, because importContent takes no list of migrated media.
    ASSERT_TRUE(database->getWriter()->queueContentImport(contentRoot(), migrated, true));
    ASSERT_TRUE(idle());
    const std::string url = volumeUrl();
    // Of the stored values only Category arrives: Mine with flag 1 replaces Drums with flag 2.
    // MediaType and FileName keep what the import gives them, in spite of the stored flags 0x10
    // and 8. Nothing was stored for snare.wav, so it has the values of the list alone.
    EXPECT_EQ(rows("url, FileName, MediaType, Category, f_Category, Mood"),
              (Strings{url + "Content/Kit/kick.wav|kick.wav|Audio|Mine|1|calm",
                       url + "Content/Kit/snare.wav|snare.wav|Audio|Drums|0|calm"}));
    EXPECT_EQ(
        logLines("DataBaseWork - BulkMigrateMetaDataWork"),
        (Strings{"DataBaseWork - BulkMigrateMetaDataWork::modifyDb - " + root + "\n",
                 "DataBaseWork - BulkMigrateMetaDataWork::modifyDb - dropped, outside the content root: "
                 "/elsewhere/x.wav\n"}));
    // One item only, where an import through importContent reports two for the same root.
    EXPECT_EQ(journal.kinds(), Strings{"5 " + root});
}

TEST_F(BulkImports, TheUpdateOfAStoredEntryBindsItsFlaggedValuesAfterTheUrl)
{
    auto value = [](const char* id, FVariant content, int64 flags)
    {
        auto raw = std::make_shared<AttrRaw>();
        raw->record = VarnholdInstance::instance()->getAttributes()->findAttribute(id);
        // An id that isn't registered, such as Ta"g, gets a text attribute made for it, so the
        // statement can be checked with names the registry doesn't hold.
        if (!raw->record) raw->record = attributeOf(id, kAttributeText);
        raw->value = std::move(content);
        raw->flags = flags;
        return raw;
    };
    struct Case
    {
        const char* what;
        RawValueList values;
        std::string sql;
        size_t bound;
    };
    // Parameter 1 is the url, so values start at 2: Category takes 2 and 3, the library name 4,
    // and Ta"g 5 and 6. MediaType with flag 1 is left out, while Category with flag 3 is taken, as
    // 3 contains 2. FilePath and depth are left out although flagged 2. That leaves three bound
    // values, and a quote inside a column name is doubled.
    const Case cases[] = {
        {"flagged values and the library name, flags -1 leave the flag column",
         {value("FilePath", FVariant("/x"), 2), value("Category", FVariant("it's"), 3),
          value("MediaType", FVariant("Audio"), 1), value("MediaLibraryName", FVariant("Lib"), -1),
          value("depth", FVariant(int64{4}), 2), value("Ta\"g", FVariant(int64{5}), 2)},
         "UPDATE media SET \"Category\"=?2, \"f_Category\"=?3, \"MediaLibraryName\"=?4, \"Ta\"\"g\"=?5, "
         "\"f_Ta\"\"g\"=?6 WHERE url=?1",
         3},
        {"nothing flagged: nothing to run", {value("Category", FVariant("Drums"), 1)}, "", 0},
    };
    for (const Case& c : cases)
    {
        // Starts with old text to show that the statement is replaced, and emptied when there is
        // nothing to update.
        std::string sql = "stale";
        EXPECT_EQ(BulkInsertRawMetaDataWork::buildUpdateSql(c.values, sql).size(), c.bound) << c.what;
        EXPECT_EQ(sql, c.sql) << c.what;
    }
}

TEST_F(BulkImports, EveryColumnOfARawRowTakesTwoParametersWhateverItsValue)
{
    auto value = [](const char* id, FVariant content, int64 flags)
    {
        auto raw = std::make_shared<AttrRaw>();
        raw->record = VarnholdInstance::instance()->getAttributes()->findAttribute(id);
        raw->value = std::move(content);
        raw->flags = flags;
        return raw;
    };
    auto records = [](std::initializer_list<const char*> ids)
    {
        ColumnList columns;
        for (const char* id : ids)
            columns.emplace_back(VarnholdInstance::instance()->getAttributes()->findAttribute(id));
        return columns;
    };
    // The columns are in another order than the values, and MediaLibraryName has no value at all,
    // so values must be matched by attribute and not by position.
    const ColumnList columns = records({"Category", "MediaType", "MediaLibraryName", "FileName"});
    auto object = owned(new FObject);
    // An integer, an object and a text: the object is the kind that can't be stored in a column.
    const RawValueList values = {value("FileName", FVariant(int64{7}), 8),
                                 value("MediaType", FVariant(object.get()), 2),
                                 value("Category", FVariant(u"Caf\u00e9"), 3)};

    Sqlite::Connection* connection = database->getDatabase()->acquireConnection(false);
    ASSERT_NE(connection, nullptr);
    RawInsertStatement statement;
    // Running before prepare is answered with false and an error text instead of a crash.
    EXPECT_FALSE(statement.execute(columns, MediaUrl("file://1/a.wav", nullptr), values));
    EXPECT_EQ(statement.getErrorText(), "!statement");
    statement.prepare(columns, connection);
    EXPECT_TRUE(statement.execute(columns, MediaUrl("file://1/a.wav", nullptr), values));
    // The statement belongs to the connection, so it is released before the connection is given
    // back.
    statement.releaseStatement();
    database->getDatabase()->releaseConnection(connection);

    // Four columns take eight parameters whether or not a value exists, so one prepared statement
    // fits every row. The object loses its flag 2 as well, since its flag column becomes NULL with
    // it. The integer 7 is stored under FileName although that is a text attribute.
    EXPECT_EQ(rows("url, Category, f_Category, MediaType, f_MediaType, MediaLibraryName, f_MediaLibraryName, "
                   "FileName, f_FileName"),
              Strings{"file://1/a.wav|Caf\xC3\xA9|3|<null>|<null>|<null>|<null>|7|8"})
        << "an object value and a missing value bind NULL to both of their columns";
}

// The root is volume 1 of the file from the start.
class SqlImports : public BulkImports
{
protected:
    void SetUp() override
    {
        BulkImports::SetUp();
        database->getVolumeForRoot(contentRoot(), true);
        ASSERT_TRUE(idle());
    }

    void importSql(const std::string& text, uint32 codePage = 65001)
    {
        writeDocument("varnhold_insert.sql", text);
        // Success here means the document was queued. A document with a failing line gets the same
        // code, so such tests look at rows and log.
        ASSERT_EQ(database->importContent(contentRoot(), codePage, false), kSuccessImportInsertSQL);
        ASSERT_TRUE(idle());
    }
    static std::string insert(const std::string& name)
    {
        // Has a semicolon but no line end, so that callers can put several statements on one line.
        return "INSERT INTO media (url, depth, Category) VALUES ('file://1/Content/" + name + "', 2, 'x');";
    }
};

TEST_F(SqlImports, LinesInAnotherCodePageAreStoredAsUtf8AndEveryStatementOfALineRuns)
{
    // The byte 0xE9 stands both in the url and in a value, the first line ends in CR LF, and the
    // second line holds two statements.
    importSql("INSERT INTO media (url, depth, Category) VALUES ('file://1/Content/caf\xE9.wav', 2, "
              "'caf\xE9');\r\n" +
                  insert("b.wav") + " " + insert("c.wav") + "\n",
              1252);
    // The statements don't name volume_id; the 1 is filled in after the lines have run.
    EXPECT_EQ(rows("url, Category, volume_id"),
              (Strings{"file://1/Content/b.wav|x|1", "file://1/Content/c.wav|x|1",
                       "file://1/Content/caf\xC3\xA9.wav|caf\xC3\xA9|1"}))
        << "volume ids filled afterwards";
}

TEST_F(SqlImports, EachCodePageReadsItsOwnCharacters)
{
    const struct
    {
        uint32 codePage;
        const char* written;
        const char* stored;
    } cases[] = {
        {1252, "caf\xE9", "caf\xC3\xA9"},
        {20127, "cafe", "cafe"},

        {0, "caf\x8E", "caf\xC3\xA9"}, // the process default: Mac Roman
    };
    for (const auto& c : cases)
    {
        // Every case has its own file name, because the rows of earlier cases stay in the table.
        const std::string name = "cp" + std::to_string(c.codePage) + ".wav";
        importSql("INSERT INTO media (url, depth, Category) VALUES ('file://1/Content/" + name + "', 2, '" +
                      c.written + "');\n",
                  c.codePage);
        EXPECT_EQ(rowsOf(file, "SELECT Category FROM media WHERE url='file://1/Content/" + name + "'"),
                  Strings{c.stored})
            << c.codePage;
    }
}

// Kept as they are, such bytes would be stored as text that is no UTF-8.
TEST_F(SqlImports, ALineWithAByteItsCodePageLacksFailsLikeAFailingLine)
{
    // Code page 20127 is 7-bit ASCII, so 0xE9 lies outside it, and 0x81 has no character in 1252.
    const std::pair<uint32, std::string> cases[] = {{20127, "caf\xE9"}, {1252, "caf\x81"}};
    for (const auto& [codePage, text] : cases)
    {
        log.takeTexts();
        const std::string line =
            "INSERT INTO media (url, depth, Category) VALUES ('file://1/Content/b.wav', 2, '" + text + "');";
        importSql(insert("a.wav") + "\n" + line + "\n" + insert("c.wav") + "\n", codePage);
        // The good line before the bad one is undone and the one after it never runs, so the table
        // stays empty for the next case too.
        EXPECT_EQ(rows("url"), Strings{}) << codePage;
        EXPECT_EQ(logLines("BulkInsertMetaDataSQLWork - ERROR"),
                  Strings{"BulkInsertMetaDataSQLWork - ERROR: " + line})
            << codePage;
    }
}

TEST_F(SqlImports, AFailingLineUndoesTheLinesBeforeItAndVolumeIdsAreStillFilled)
{
    // Stored without a volume_id, so the 1 expected below can only come from the filling step,
    // which has to run although the import failed.
    execOn(file, "INSERT INTO media (url, depth) VALUES ('file://1/Content/old.wav', 2)");
    const std::string attached = folder / "stolen.db";
    // Apart from the unknown table in the first, these lines would reach beyond the media table:
    // another file, the settings of the connection, the schema, the transaction, the volumes and a
    // loaded extension.
    const Strings refused = {"INSERT INTO mediax (url) VALUES ('x');",
                             "ATTACH DATABASE '" + attached + "' AS stolen;",
                             "PRAGMA journal_mode=OFF;",
                             "DROP TABLE volumes;",
                             "BEGIN;",
                             "INSERT INTO volumes (id, root) VALUES (7, '/');",
                             "SELECT load_extension('x');"};
    for (const std::string& line : refused)
    {
        log.takeTexts();
        // The refused line is third: a.wav and b.wav have already run and must be rolled back, and
        // c.wav must not run.
        importSql(insert("a.wav") + "\n" + insert("b.wav") + "\n" + line + "\n" + insert("c.wav") + "\n");
        EXPECT_EQ(rows("url, volume_id"), Strings{"file://1/Content/old.wav|1"}) << line;
        EXPECT_EQ(logLines("BulkInsertMetaDataSQLWork - ERROR"),
                  Strings{"BulkInsertMetaDataSQLWork - ERROR: " + line})
            << line;
    }
    // These effects would not show in the rows of media: a file created by ATTACH, a changed
    // volumes table and another journal mode.
    EXPECT_FALSE(std::filesystem::exists(attached));
    EXPECT_EQ(rowsOf(file, "SELECT count(*) FROM volumes"), Strings{"1"});
    EXPECT_EQ(rowsOf(file, "PRAGMA journal_mode"), Strings{"delete"});
}

TEST_F(SqlImports, TheConnectionIsFreedOfTheImportsLimitsAfterwards)
{
    // Runs an import first, so that whatever limits it puts on the connection have been set once.
    importSql(insert("a.wav") + "\n");
    // Later writer items may add columns again.
    ASSERT_TRUE(database->addAttributeToMediaTable(attributeOf("Later", kAttributeText)));
    ASSERT_TRUE(idle());
    // Adding a column is a change of the schema. The count is 1 only if the writer could make it
    // on the connection the import used before.
    EXPECT_EQ(rowsOf(file, "SELECT count(*) FROM pragma_table_info('media') WHERE name='Later'"),
              Strings{"1"});
}

// The decisions of importContent, seen at a writer that only records what it is given.
class ImportDecisions : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        root = std::string(folder / "Volume/Content");
        std::filesystem::create_directories(root + "/.quelmarsh");
        file = folder / "varnhold3.db";
        createFile("varnhold3.db");
        execOn(file,
               "INSERT INTO volumes VALUES (1, 0, '" + std::string(folder / "Volume") + "', 'Volume', 0)");
        mounted = std::make_unique<FedVolumeRoots>(std::vector<std::string>{folder / "Volume"});
        VolumeRoots::instance().invalidate();
        database = open(file);
    }
    void TearDown() override
    {
        database = nullptr;
        // The fed volumes go first and the cache is dropped after them, so it can't be filled from
        // them again.
        mounted = nullptr;
        VolumeRoots::instance().invalidate();
        MediaDataBaseTest::TearDown();
    }

    // The content is no valid document. That is enough, because the decisions depend on which
    // files exist, and the recording writer runs no import.
    void write(const char* name) { std::ofstream(root + "/.quelmarsh/" + name) << "x"; }
    int32 import(bool force, uint32 codePage = 65001)
    {
        return database->importContent(owned(FNPath::newFolderFromUtf8(root)).get(), codePage, force);
    }

    std::string root, file;
    std::unique_ptr<FedVolumeRoots> mounted;
    IPtr<MediaDataBase> database;
};

TEST_F(ImportDecisions, TheDocumentsAndTheStoredMediaDecideWhatIsQueued)
{
    // The newest writer belongs to the database opened in SetUp. Each take() hands over what was
    // recorded since the last one, so an empty result proves that a refused import queued nothing.
    RecordingWriter& writer = *writers.back();
    EXPECT_EQ(import(false), kNoMetaDataFile);
    EXPECT_EQ(writer.take(), Strings{});

    // Both documents: the media list is used.
    write("varnhold_insert.medialist");
    write("varnhold_insert.sql");
    // Two of the three media lie below the root. The third belongs to the same volume but to
    // another folder, so the 2 recorded by the forced import shows that it is left out.
    execOn(file, "INSERT INTO media (url, depth, volume_id) VALUES ('file://1/Content/a.wav', 2, 1), "
                 "('file://1/Content/b.wav', 2, 1), ('file://1/Else/c.wav', 2, 1)");
    EXPECT_EQ(import(false), kCountLargerThenOne);
    EXPECT_EQ(writer.take(), Strings{});
    EXPECT_EQ(import(true), kSuccessImportMediaListInsert);
    EXPECT_EQ(writer.take(), (Strings{"rawImport " + root + " 2", "addVolume 2 " + root}))
        << "the stored media below the root go with it; the root becomes a volume";
    // With the media gone the count is 0, and an unforced import passes this check again.
    execOn(file, "DELETE FROM media");

    writer.acceptImports = false;
    // The writer turns the import down, which becomes an error code. No volume is added for the
    // root in that case.
    EXPECT_EQ(import(false), kErrorImportMediaListInsert);
    EXPECT_EQ(writer.take(), Strings{"rawImport " + root + " 0"});
    writer.acceptImports = true;

    // A history names earlier places, but a root outside an open archive has none to migrate.
    write("archive_history.xml");
    // The same code as for a writer that refuses, but here nothing was recorded: the import stops
    // before it asks the writer.
    EXPECT_EQ(import(false), kErrorImportMediaListInsert);
    EXPECT_EQ(writer.take(), Strings{});

    // With the media list gone only the SQL document counts. The history file stays and doesn't
    // hinder an SQL import.
    std::filesystem::remove(root + "/.quelmarsh/varnhold_insert.medialist");
    // An SQL document can't be forced: the code says so, and the writer isn't asked.
    EXPECT_EQ(import(true), kCannotPerformUpdate);
    writer.acceptImports = false;
    EXPECT_EQ(import(false, 1252), kErrorImportInsertSQL);
    writer.acceptImports = true;
    EXPECT_EQ(import(false, 1252), kSuccessImportInsertSQL);
    // Two records for three calls: the refused and the accepted attempt, each with code page 1252,
    // and none for the forced call.
    EXPECT_EQ(writer.take(), (Strings{"sqlImport " + root + " 1252", "sqlImport " + root + " 1252"}));
}

TEST(ImportResultText, NamesTheCodesOfTheTableOnly)
{
    // Code 9 and a code outside the table, here -1, give the same text, so ErrorImport alone
    // doesn't tell which one was passed.
    const std::pair<int32, const char*> cases[] = {{0, "NotSet"},
                                                   {1, "SuccessImportMediaListInsert"},
                                                   {2, "SuccessImportInsertSQL"},
                                                   {3, "NoMetaDataFile"},
                                                   {4, "CountLessThenZero"},
                                                   {5, "CountLargerThenOne"},
                                                   {6, "CannotPerformUpdate"},
                                                   {7, "ErrorImportMediaListInsert"},
                                                   {8, "ErrorImportInsertSQL"},
                                                   {9, "ErrorImport"},
                                                   {-1, "ErrorImport"}};
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(importResultText(code), text) << code;
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
