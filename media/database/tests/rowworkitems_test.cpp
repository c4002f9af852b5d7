/*
 * Drives a media database through its own calls and then reads the SQLite file to see what the
 * writer thread left there. The fixture opens a real file and attaches a journal as observer and a
 * log writer. A case queues work, waits in idle() until the writer's queue is empty, and then
 * compares rows, journal entries or log lines. Without that wait the comparison would race the
 * writer.
 */
#include "media/database/mediadatabase.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/model/databasechangeitem.h"
#include "media/service/varnholdaccess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>

// Each case runs in a process of its own: the facade and its registry start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// A null path and a path that fails to give its text both become "-", so an item without a path
// still leaves a comparable entry, such as "8 -".
std::string textOf(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return "-";
    return Sqlite::utf8Copy(String(buffer)).text8();
}

// What the observers of a database hear from its writer: per committed item its kind
// and path.
class ChangeJournal : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override
    {
        // Notifications come from the database's writer while the test thread reads the journal,
        // so both sides take the same mutex.
        std::lock_guard guard(mutex);
        for (int32 i = 0; i < changes->size(); ++i)
        {
            IDataBaseChangeItem* item = changes->at(i);
            changesSeen.push_back(std::to_string(item->getType()) + " " + textOf(item->getPath()));
        }
    }
    // Returns a copy made under the lock. Entries are never cleared, so an expected list covers
    // the whole case from its start.
    Strings changes()
    {
        std::lock_guard guard(mutex);
        return changesSeen;
    }

private:
    std::mutex mutex;
    Strings changesSeen;
};

// A real database file with its writer thread, the volume "/Volumes/Samples" as 1 and
// text columns FileName, MediaType and Comment.
class RowWorkItems : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        // Only the first entry spells out std::tuple. It fixes the element type of the list, and
        // the braced entries after it convert to that type, so it must stay first and typed.
        for (const auto& [id, name, type] : {std::tuple{"FileName", u"File Name", kAttributeText},
                                             {"MediaType", u"Media Type", kAttributeText},
                                             {"Comment", u"Comment", kAttributeText},
                                             {"FileType", u"File Type", kAttributeText},
                                             {"FileDModified", u"Date Modified", kAttributeInteger},
                                             {"FileSize", u"Size", kAttributeInteger},
                                             {"FileWriteProtect", u"Write Protect", kAttributeInteger},
                                             {"FileScanState", u"Scan State", kAttributeText},
                                             {"MediaRating", u"Rating", kAttributeInteger},
                                             {"UserMood", u"Mood", kAttributeText}})
            ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(id, name, type, 0, 0,
                                                                                        nullptr, nullptr),
                      0);
        file = createFile("varnhold3.db");
        execOn(file, "INSERT INTO volumes VALUES (1, 0, '/Volumes/Samples', 'Samples', 0)");
        database = owned(new MediaDataBase());
        database->setLogWriter(&log);
        ASSERT_TRUE(database->open(owned(FNPath::newFromUtf8(file)).get(), false));
        database->addObserver(&journal);
    }
    void TearDown() override
    {
        // The journal is a plain member of the fixture, so it leaves the observer list before the
        // database reference is dropped. The base class cleans up last, the reverse of SetUp.
        database->removeObserver(&journal);
        database = nullptr;
        MediaDataBaseTest::TearDown();
    }

    static IPtr<FNPath> at(const std::string& path, bool folder = false)
    {
        const std::string text = "/Volumes/Samples/" + path;
        return owned(folder ? FNPath::newFolderFromUtf8(text) : FNPath::newFromUtf8(text));
    }
    // FileName is passed apart from the path, so a case can give a row a name that differs from
    // the end of its url. The 1 passed to set() is the flags value, stored in the attribute's "f_"
    // column.
    static IPtr<IMedium> medium(const std::string& path, const std::string& fileName, bool folder = false)
    {
        auto made = owned<IMedium>(ProxyMedium::createWithPath(at(path, folder)->asInterface(), nullptr));
        made->getAttributes()->set("FileName", FVariant(fileName.c_str()), 1);
        made->getAttributes()->set("MediaType", FVariant(folder ? "Folder" : "Audio"), 1);
        return made;
    }
    void insert(const Strings& paths)
    {
        // The name is what follows the last slash: "A/c/d.wav" gives "d.wav". Without a slash
        // rfind returns npos, npos + 1 wraps to 0 and the whole path is the name. The false keeps
        // inserts out of the journal.
        for (const std::string& path : paths)
            database->insertMedium(medium(path, path.substr(path.rfind('/') + 1)).get(), false);
    }
    // Polls every 2 ms and gives up after 30 s, so a writer that never finishes fails the case
    // instead of hanging it.
    bool idle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (database->writerQueueCount(true) > 0)
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Asks the file rather than the database object. Each row comes back as one string with its
    // columns joined by '|' and NULL shown as "<null>". The fixed order by url is what lets cases
    // compare whole lists.
    Strings rows(const std::string& columns = "url")
    {
        return rowsOf(file, "SELECT " + columns + " FROM media ORDER BY url");
    }

    std::string file;
    IPtr<MediaDataBase> database;
    ChangeJournal journal;
};

TEST_F(RowWorkItems, RemovalsAndMovesTakeTheFolderAndWhatLiesBelowItOnly)
{
    insert({"A[1]", "A[1]/x.wav", "A[1]/sub/y.wav", "A[1]x.wav", "A1/z.wav", "Drums/kick.wav",
            "drums/kick.wav", "Drums/sub/snare.wav"});
    ASSERT_TRUE(idle());

    EXPECT_EQ(database->removeMedia(at("A[1]", true).get(), true), 0);
    database->moveMedia(at("Drums", true).get(), at("Kits/Beats", true).get(), true);
    ASSERT_TRUE(idle());

    // Depth counts the path parts below the volume. Moving "Drums" to "Kits/Beats" adds one level,
    // so kick.wav goes from 2 to 3 and sub/snare.wav from 3 to 4.
    EXPECT_EQ(
        rows("url, depth, FileName"),
        (Strings{"file://1/A1/z.wav|2|z.wav", "file://1/A[1]x.wav|1|A[1]x.wav",
                 "file://1/Kits/Beats/kick.wav|3|kick.wav", "file://1/Kits/Beats/sub/snare.wav|4|snare.wav",
                 "file://1/drums/kick.wav|2|kick.wav"}));
    // A folder operation is reported once, for the folder and not per row, and a move is reported
    // under its target path.
    EXPECT_EQ(journal.changes(), (Strings{"1 /Volumes/Samples/A[1]", "4 /Volumes/Samples/Kits/Beats"}))
        << "only what asked to be reported, with its kind";
}

// A scan's rebuild of a stored row: what the disk tells of every file comes from the
// rebuilt medium, an absent value included; every other column takes the rebuilt value
// when there is one and keeps its stored value when there is none, so that what only
// the catalogue knows (ratings, user attributes, scan-state letters) outlives it.
TEST_F(RowWorkItems, ARebuildTakesWhatTheFileGivesAndKeepsWhatOnlyTheCatalogueKnows)
{
    // The loop below builds the UPDATE, the SELECT, the rebuilt medium and the expected text from
    // this table, so a new column needs just one more entry here.
    const struct
    {
        const char* column;
        const char* stored;  // as SQL
        const char* rebuilt; // the rebuilt medium's value, or null for none
        const char* written; // as the row reads afterwards
    } columns[] = {
        {"FileName", "'kick.wav'", "kick.wav", "kick.wav"},
        {"FileDModified", "100", "200", "200"},
        {"FileSize", "10", "20", "20"},
        {"FileType", "'WAVE'", nullptr, "<null>"},
        {"FileWriteProtect", "1", nullptr, "<null>"}, // writable now
        {"Comment", "'edited'", "from the file", "from the file"},
        {"MediaType", "'Audio'", nullptr, "Audio"},
        {"MediaRating", "4", nullptr, "4"},
        {"UserMood", "'calm'", nullptr, "calm"},
        {"FileScanState", "'P'", nullptr, "P"},
    };
    insert({"Drums/kick.wav", "Drums/other.wav"});
    ASSERT_TRUE(idle());
    std::string assignments, selected = "url", expected = "file://1/Drums/kick.wav";
    // Made without medium(), which would set MediaType; that value has to be absent here to show
    // that the stored one is kept.
    auto rebuilt = owned<IMedium>(ProxyMedium::createWithPath(at("Drums/kick.wav")->asInterface(), nullptr));
    for (const auto& c : columns)
    {
        assignments += std::string(assignments.empty() ? "" : ", ") + c.column + "=" + c.stored;
        selected += std::string(", ") + c.column;
        expected += std::string("|") + c.written;
        if (!c.rebuilt) continue;
        // A value that starts with a digit is set as an integer, anything else as text. A text
        // value such as "2nd take" would therefore be cut to the number 2.
        const bool number = std::isdigit(static_cast<unsigned char>(c.rebuilt[0]));
        rebuilt->getAttributes()->set(
            c.column, number ? FVariant(int64(std::stoll(c.rebuilt))) : FVariant(c.rebuilt), 10);
    }
    // There is no WHERE, so other.wav gets the same stored values, even the FileName 'kick.wav'.
    // That is why rows are picked by url below, and why its values are read back now and compared
    // again at the end.
    execOn(file, "UPDATE media SET " + assignments + ", f_MediaRating=3, f_FileSize=1");
    const Strings other = rowsOf(file, "SELECT " + selected + " FROM media WHERE url LIKE '%other.wav'");

    database->updateMedium(rebuilt.get(), true);
    ASSERT_TRUE(idle());

    EXPECT_EQ(rowsOf(file, "SELECT " + selected + " FROM media WHERE url LIKE '%kick.wav'"),
              Strings{expected});
    EXPECT_EQ(rowsOf(file, "SELECT f_MediaRating, f_FileSize FROM media WHERE url LIKE '%kick.wav'"),
              Strings{"3|10"})
        << "a kept value keeps its flags, a rebuilt one takes the medium's";
    EXPECT_EQ(rowsOf(file, "SELECT " + selected + " FROM media WHERE url LIKE '%other.wav'"), other);
}

TEST_F(RowWorkItems, UpdatesKeepTheOtherCaseAndMergeIntoTheStoredRow)
{
    insert({"Drums/kick.wav", "drums/kick.wav"});
    ASSERT_TRUE(idle());
    // Both rows start with the same comment and flag, so a later difference comes from the updates
    // alone.
    execOn(file, "UPDATE media SET Comment='old', f_Comment=1");

    IPtr<IMedium> renamed = medium("drums/kick.wav", "Kick");
    database->updateMedium(renamed.get(), true);
    auto changed = owned<IAttributes>(new PAttributes());
    changed->set("Comment", FVariant(u"new"), 3);
    // With kRemoved the value "gone" is not written; the column ends up NULL.
    changed->set("MediaType", FVariant(u"gone"), IAttributes::kRemoved);
    database->updateAttributes(at("Drums/kick.wav").get(), changed.get(), true);
    // No row has this path. The update must not create one, which the two-row expectation below
    // confirms.
    database->updateAttributes(at("Drums/none.wav").get(), changed.get(), false);
    ASSERT_TRUE(idle());

    // The medium for "drums/kick.wav" carries no Comment, so that row keeps 'old' with flag 1
    // while its FileName changes.
    EXPECT_EQ(rows("url, FileName, MediaType, Comment, f_Comment"),
              (Strings{"file://1/Drums/kick.wav|kick.wav|<null>|new|3",
                       "file://1/drums/kick.wav|Kick|Audio|old|1"}));
    EXPECT_EQ(journal.changes(),
              (Strings{"3 /Volumes/Samples/drums/kick.wav", "3 /Volumes/Samples/Drums/kick.wav"}));
}

TEST_F(RowWorkItems, BulkUpdatesSetTheFolderAndEverythingBelowOrRunNothing)
{
    // "AB.wav" begins like the folder but does not lie below it, so it must stay untouched.
    insert({"A", "A/b.wav", "A/c/d.wav", "AB.wav"});
    ASSERT_TRUE(idle());
    auto attributes = owned<IAttributes>(new PAttributes());
    // The apostrophe would end a quoted SQL literal early if the value were pasted in as it
    // stands.
    attributes->set("Comment", FVariant(u"it's"), 5);
    database->bulkUpdateAttributes(at("A", true).get(), attributes.get());
    ASSERT_TRUE(idle());
    EXPECT_EQ(rows("url, Comment, f_Comment"),
              (Strings{"file://1/A|it's|5", "file://1/A/b.wav|it's|5", "file://1/A/c/d.wav|it's|5",
                       "file://1/AB.wav|<null>|<null>"}));

    // Drops the lines logged so far, so that the next takeTexts() shows the second bulk update
    // alone.
    log.takeTexts();
    auto unknown = owned<IAttributes>(new PAttributes());
    unknown->set("NoSuchAttribute", FVariant(u"x"), 1);
    database->bulkUpdateAttributes(at("A", true).get(), unknown.get());
    ASSERT_TRUE(idle());
    // The item's own line proves that it ran and was not dropped from the queue, although its
    // attribute is unknown.
    EXPECT_EQ(log.takeTexts(), Strings{"DataBaseWork - BulkUpdateAttributesWork::execute ------------\n"})
        << "no statement ran, so none failed";
}

TEST_F(RowWorkItems, VolumesAreStoredWithForwardSlashesAndMarkersAreReportedInOrder)
{
    auto volume = owned(new Volume());
    volume->setId(2);
    volume->setName(String(u"Disk\\2"));
    volume->setRoot(owned(FNPath::newFolderFromUtf8("a\\b")).get());
    database->getWriter()->queueAddVolume(volume.get());
    insert({"x.wav"});
    // The markers are queued behind the volume and the insert, and are reported in the order of
    // the calls: kind 6 with the scanned folder, then kind 8, which has no path.
    database->notifyScanDone(at("Kit", true).get());
    database->notifyClientProceed();
    ASSERT_TRUE(idle());

    EXPECT_EQ(rowsOf(file, "SELECT id, root, name FROM volumes ORDER BY id"),
              (Strings{"1|/Volumes/Samples|Samples", "2|a/b|Disk/2"}));
    EXPECT_EQ(journal.changes(), (Strings{"6 /Volumes/Samples/Kit", "8 -"}))
        << "the insert was not to be reported";
}

TEST_F(RowWorkItems, AttributeColumnsChangeOnTheWriterThread)
{
    // Registered after SetUp opened the file, so the column has to come from the add item queued
    // below.
    ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                  "Bpm", u"Tempo", kAttributeInteger, 0, 0, nullptr, nullptr),
              0);
    VarnholdAccess access;
    IAttributeRecord* bpm = access.lookupAttributeRecord("Bpm");
    ASSERT_NE(bpm, nullptr);
    log.takeTexts();

    ASSERT_TRUE(database->addAttributeToMediaTable(bpm));
    ASSERT_TRUE(database->renameAttribute(bpm));
    ASSERT_TRUE(database->removeAttributeFromMediaTable("Bpm"));
    ASSERT_TRUE(idle());

    // The value column and its "f_" column are both still in the table after the remove item has
    // run.
    EXPECT_EQ(rowsOf(file, "SELECT count(*) FROM pragma_table_info('media') WHERE name IN ('Bpm', 'f_Bpm')"),
              Strings{"2"});
    Strings items;
    // rfind with position 0 tests for a prefix; other log lines are skipped, and the rest must
    // follow the order of the calls.
    for (const std::string& line : log.takeTexts())
        if (line.rfind("DataBaseWork - ", 0) == 0) items.push_back(line);
    EXPECT_EQ(items, (Strings{"DataBaseWork - AddAttributeWork::modifyDb: AttrId: Bpm\n",
                              "DataBaseWork - RenameAttributeWork::modifyDb: Bpm\n",
                              "DataBaseWork - RemoveAttributeWork::modifyDb: Bpm\n"}));
}

TEST_F(RowWorkItems, ItemsOfATerminatingServiceDoNothingAndStillCountAsDone)
{
    insert({"keep.wav"});
    ASSERT_TRUE(idle());
    log.takeTexts();
    // This state belongs to the process and is not reset here; it does not reach other cases
    // because each runs in its own process.
    VarnholdState::instance().onTerminationStarted();

    insert({"new.wav"});
    database->removeMedia(at("keep.wav").get(), true);
    database->moveMedia(at("keep.wav").get(), at("moved.wav").get(), true);
    EXPECT_TRUE(idle()) << "the writer still empties its queue";

    EXPECT_EQ(rows(), Strings{"file://1/keep.wav"});
    // Not even the "DataBaseWork - " lines that items write in other cases may appear.
    EXPECT_EQ(log.takeTexts(), Strings{}) << "silently";
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
