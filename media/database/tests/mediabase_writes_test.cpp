/*
 * Runs inserts, updates, moves, removals, imports and patches through a MediaBase with two open
 * databases and reads the resulting files back with SQL. The fixture mounts two volumes and
 * creates one file for the local database and one on the second volume, but leaves the opening to
 * the test, which can first add rows, change permissions or delete a file. Accepted writes go to
 * writer queues, so a test waits until the queues are empty before it compares rows. Change
 * reports reach the observers separately, and tests that look at them wait for the reports as
 * well.
 */
#include "base/tests/finisheswithin.h"
#include "media/database/tests/mediabase_testsupport.h"
#include "media/database/tests/writer_testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

// The local database knows the volume "Home"; the volume "Shared" has a database of
// its own.
class MediaBaseWrites : public MediaBaseTest
{
protected:
    void SetUp() override
    {
        MediaBaseTest::SetUp();
        homeVolume = mountVolume("Home");
        shared = mountVolume("Shared");
        createDatabaseFile(localFile(), homeVolume, false);
        createDatabaseFile(volumeFile(shared), shared, true);
        configureFlags({"VH_EXTERNAL_DATABASES"});
    }

    // The base goes into a member because ASSERT_EQ can only stand in a function that returns
    // void. The two databases are the local one and the one on Shared; tests reach the latter as
    // getAllDatabases()[1].
    void openTheBase()
    {
        base = openBase();
        ASSERT_EQ(base->getAllDatabases().size(), 2u);
    }

    // Polls the queue count for up to 30 seconds and returns false if it doesn't reach zero, so
    // callers wrap it in ASSERT_TRUE to keep from comparing rows too early.
    bool writersIdle()
    {
        return Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                     [&] { return base->writerQueueCount() == 0; });
    }

    static IPtr<IMedium> medium(const std::string& path, const char* category)
    {
        auto native = owned(FNPath::newFromUtf8(path));
        auto made = owned<IMedium>(ProxyMedium::createWithPath(native->asInterface(), nullptr));
        made->getAttributes()->set("Category", FVariant(category), 2);
        return made;
    }

    static IPtr<IAttributes> category(const char* value)
    {
        auto set = owned<IAttributes>(new PAttributes());
        set->set("Category", FVariant(value), 2);
        return set;
    }

    static IPtr<FNPath> file(const std::string& text) { return owned(FNPath::newFromUtf8(text)); }
    static IPtr<FNPath> folder(const std::string& text) { return owned(FNPath::newFolderFromUtf8(text)); }

    // "url|Category" of every row of the file, in URL order.
    static Strings rows(const std::string& databaseFile)
    {
        // The order is fixed by the query, so the expected lists don't depend on the order in
        // which a writer stored the rows.
        return rowsOf(databaseFile, "SELECT url, Category FROM media ORDER BY url");
    }

    // The URL prefix of a volume in the file: "file://<hex id>/".
    static std::string urlOf(const std::string& databaseFile, const std::string& root)
    {
        const Strings ids =
            rowsOf(databaseFile, "SELECT printf('%x', id) FROM volumes WHERE root='" + root + "'");
        // Unless exactly one row matches, the result is a text that equals no stored URL, so the
        // comparison fails readably instead of reading past an empty list.
        return ids.size() == 1 ? "file://" + ids[0] + "/" : "<volume unknown>";
    }

    // Both paths come without a trailing slash; tests append "/name" themselves.
    std::string homeVolume, shared;
    IPtr<MediaBase> base;
};

TEST_F(MediaBaseWrites, EachWriteReachesTheDatabaseChosenForItsPath)
{
    openTheBase();
    // A result of 0 says that the write was accepted, not that the row is stored. The row can be
    // expected in the file only after the writers are idle.
    EXPECT_EQ(base->insertMedia(medium(shared + "/kick.wav", "Drums"), false), 0);
    EXPECT_EQ(base->insertMedia(medium(homeVolume + "/pad.wav", "Pad"), false), 0);
    EXPECT_EQ(base->insertMedia(medium(homeVolume + "/gone.wav", "Pad"), false), 0);
    // The inserts have to be through before the next three calls, so that these meet stored rows
    // and not inserts that are still waiting.
    ASSERT_TRUE(writersIdle());
    EXPECT_EQ(base->updateAttributes(file(shared + "/kick.wav"), category("Bass"), false), 0);
    EXPECT_EQ(base->updateMedium(medium(homeVolume + "/pad.wav", "Keys"), false), 0);
    // Every covering database is asked; the volume's database does not hold the path.
    base->removeMedia(file(homeVolume + "/gone.wav"), false);
    ASSERT_TRUE(writersIdle());

    EXPECT_EQ(rows(volumeFile(shared)), Strings{"file://1/kick.wav|Bass"});
    EXPECT_EQ(rows(localFile()), Strings{"file://1/pad.wav|Keys"});
}

TEST_F(MediaBaseWrites, WithoutADatabaseWritesAreRefusedAndRemovalsHaveNothingToDo)
{
    // Made directly and not through openBase, this object has no database to choose. Requests that
    // would have to store something answer 1, while a removal answers 0 because there is nothing
    // to remove.
    auto empty = owned(new MediaBase);
    IPtr<IMedium> kick = medium(shared + "/kick.wav", "Drums");
    EXPECT_EQ(empty->insertMedia(kick, false), 1);
    EXPECT_EQ(empty->updateMedium(kick, false), 1);
    EXPECT_EQ(empty->updateAttributes(file(shared + "/kick.wav"), category("Bass"), false), 1);
    EXPECT_EQ(empty->bulkUpdateAttributes(file(shared + "/kick.wav"), category("Bass")), 1);
    EXPECT_EQ(empty->move(file(shared + "/kick.wav"), file(shared + "/snare.wav"), false), 1);
    EXPECT_EQ(empty->removeMedia(file(shared + "/kick.wav"), false), 0);
    EXPECT_FALSE(empty->moveToOfflineDatabase(folder(shared)));
    // The import result is 64 bits wide, with a status in the low half and a code in the high
    // half. The value 1 is therefore status 1 with code 0.
    EXPECT_EQ(empty->importContent(folder(shared), 0, false), 1);

    openTheBase();
    // With databases open, a missing medium or a missing attribute set is still refused with 1,
    // before anything is queued for the path.
    EXPECT_EQ(base->insertMedia(nullptr, false), 1);
    EXPECT_EQ(base->updateAttributes(file(shared + "/kick.wav"), nullptr, false), 1);
}

TEST_F(MediaBaseWrites, AReadOnlyVolumeDatabaseLeavesItsInsertsToTheLocalOne)
{
    // The permission changes before the base opens, so the volume's database is read-only from the
    // moment it is found.
    ASSERT_EQ(::chmod(volumeFile(shared).c_str(), 0444), 0);
    openTheBase();
    EXPECT_EQ(base->insertMedia(medium(shared + "/kick.wav", "Drums"), false), 0);
    ASSERT_TRUE(writersIdle());
    EXPECT_EQ(rows(volumeFile(shared)), Strings{});
    // The local file was created with Home alone, so Shared gets its id there when the insert
    // arrives. The expected URL is built from the id that is found in the file afterwards.
    EXPECT_EQ(rows(localFile()), Strings{urlOf(localFile(), shared) + "kick.wav|Drums"});
}

TEST_F(MediaBaseWrites, ScanDoneAndClientProceedNoticesComeFromTheRightWriter)
{
    openTheBase();
    auto localObserver = owned(new RecordingObserver);
    auto volumeObserver = owned(new RecordingObserver);
    base->getLocalDatabase()->addObserver(localObserver);
    base->getAllDatabases()[1]->addObserver(volumeObserver);

    // The folder lies on Shared, so this notice belongs to the writer of that volume's database.
    // The client notice below carries no path and is expected from the local one.
    base->notifyScanDone(folder(shared + "/Loops"));
    base->scheduleClientProceedNotification();
    // Flattens the reported lists into one sequence of types, so the comparison doesn't depend on
    // how a writer grouped its items into lists.
    auto kinds = [](RecordingObserver& observer)
    {
        std::vector<int32> seen;
        for (const auto& list : observer.workDone())
            for (const auto& item : list)
                seen.push_back(item->getType());
        return seen;
    };
    // The sum of both observers is awaited, not one report each. If both notices came from the
    // same writer, the wait would still end and the comparisons below would show where they went.
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
        std::chrono::seconds(30),
        [&] { return kinds(*localObserver).size() + kinds(*volumeObserver).size() >= 2; }));
    EXPECT_EQ(kinds(*volumeObserver), std::vector<int32>{kChangeScanDone});
    EXPECT_EQ(kinds(*localObserver), std::vector<int32>{kChangeClientProceed});
    base->getLocalDatabase()->removeObserver(localObserver);
    base->getAllDatabases()[1]->removeObserver(volumeObserver);
}

// Patches and repairs go to the local database; client filter rows are prepared in
// every covering database, each one a post-patcher task that its report ends.
TEST_F(MediaBaseWrites, ContentMaintenanceReachesItsDatabases)
{
    openTheBase();
    auto localObserver = owned(new RecordingObserver);
    auto volumeObserver = owned(new RecordingObserver);
    base->getLocalDatabase()->addObserver(localObserver);
    base->getAllDatabases()[1]->addObserver(volumeObserver);
    auto kinds = [](RecordingObserver& observer)
    {
        std::vector<int32> seen;
        for (const auto& list : observer.workDone())
            for (const auto& item : list)
                seen.push_back(item->getType());
        return seen;
    };

    // The folder is on Shared, yet the patch is expected from the local database. The filter
    // preparation that follows is expected from both, which makes three reports in total.
    base->processPatchFiles(folder(shared + "/Library"), 4);
    EXPECT_EQ(base->prepareClientContentFilter("Host", paths({shared + "/Library"})), 0);
    // The harmonization shows up in neither list of reports. Its trace is the line in the log,
    // looked for further down.
    EXPECT_EQ(base->harmonizeContentSets(), 0);
    ASSERT_TRUE(writersIdle());
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
        std::chrono::seconds(30),
        [&] { return kinds(*localObserver).size() + kinds(*volumeObserver).size() >= 3; }));
    // The local writer reports in the order of the calls above: first the patch, then the filter
    // preparation.
    EXPECT_EQ(kinds(*localObserver), (std::vector<int32>{kChangePatch, kChangeContentMaintenance}));
    EXPECT_EQ(kinds(*volumeObserver), std::vector<int32>{kChangeContentMaintenance});
    const Strings lines = log.takeTexts();
    // A count of one shows that the harmonization ran once, although two databases are open.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "DataBaseWork - ContentSetHarmonizationWork::execute: ------------\n"),
              1);
    base->getLocalDatabase()->removeObserver(localObserver);
    base->getAllDatabases()[1]->removeObserver(volumeObserver);
}

TEST_F(MediaBaseWrites, ADatabaseAddedLaterTellsTheObserversOfTheLocalOne)
{
    openTheBase();
    const std::string later = mountVolume("Later");
    createDatabaseFile(volumeFile(later), later, true);
    auto observer = owned(new RecordingObserver);
    // The observer is registered before the third database exists, so the base has to pass it on
    // when that database is added.
    base->addObserver(observer);
    MediaDataBase* added = nullptr;
    {
        // addDataBase is called with the base's lock held for writing. The guard ends with this
        // block, before the observer calls below.
        Base::Thread::FWriteGuard guard(base->getLock());
        added = base->addDataBase(file(volumeFile(later)), false, nullptr);
    }
    ASSERT_NE(added, nullptr);
    // Registering the same observer twice is refused, so a false here shows that the base had
    // already handed it to the new database.
    EXPECT_FALSE(added->addObserver(observer)) << "already registered";
    base->removeObserver(observer);
}

// A folder moved from the local database onto a volume with a database of its own.
TEST_F(MediaBaseWrites, MovingAFolderBetweenDatabasesTakesEveryRowBelowItAlong)
{
    // The paths are relative to Home. Other.wav lies outside the folder F and has to stay behind
    // when F moves.
    addRows(localFile(), {{"F", "Kit"},
                          {"F/kick.wav", "Drums"},
                          {"F/Sub", ""},
                          {"F/Sub/hat.wav", "Hats"},
                          {"Other.wav", "Pad"}});
    openTheBase();
    // Source and target have different databases, so the rows are written to one file and removed
    // from the other. The new folder name replaces the old one in each path: F/Sub/hat.wav becomes
    // G/Sub/hat.wav.
    EXPECT_EQ(base->move(folder(homeVolume + "/F"), folder(shared + "/G"), false), 0);
    ASSERT_TRUE(writersIdle());

    // The uppercase S sorts before the lowercase k, which puts Sub ahead of kick.wav.
    EXPECT_EQ(rows(volumeFile(shared)),
              (Strings{"file://1/G|Kit", "file://1/G/Sub|<null>", "file://1/G/Sub/hat.wav|Hats",
                       "file://1/G/kick.wav|Drums"}));
    EXPECT_EQ(rows(localFile()), Strings{"file://1/Other.wav|Pad"});
}

TEST_F(MediaBaseWrites, MovingWithinOneDatabaseIsItsOwnMove)
{
    addRows(localFile(), {{"F", "Kit"}, {"F/kick.wav", "Drums"}});
    openTheBase();
    EXPECT_EQ(base->move(folder(homeVolume + "/F"), folder(homeVolume + "/G"), false), 0);
    ASSERT_TRUE(writersIdle());
    EXPECT_EQ(rows(localFile()), (Strings{"file://1/G|Kit", "file://1/G/kick.wav|Drums"}));
    // The other database must not be touched by a move whose two ends lie on Home.
    EXPECT_EQ(rows(volumeFile(shared)), Strings{});
}

TEST_F(MediaBaseWrites, AnswerTwoRemovesTheLocalRowsBelowTheRootAndMounts)
{
    addRows(localFile(), {{"Home.wav", "Pad"}});
    execOn(localFile(),
           "INSERT INTO volumes (id, serial, root, name, flags) VALUES (2, 0, '" + shared + "', 's', 0)");
    execOn(localFile(), "INSERT INTO media (url, depth, volume_id) VALUES ('file://2/Loops/a.wav', 2, 2)");
    // The answer has to be prepared before the base opens, because the question is asked while it
    // opens.
    ScriptedMessageDialog& dialog = offerDialog({2});
    openTheBase();
    EXPECT_EQ(dialog.questions.size(), 1u);
    EXPECT_TRUE(dialog.alerts.empty());
    EXPECT_FALSE(MediaBase::isDatabaseIgnored(folder(shared)));
    ASSERT_TRUE(writersIdle());
    // The row below Shared is gone and the row of Home is kept. openTheBase has already checked
    // that the volume's database was opened as the second one.
    EXPECT_EQ(rows(localFile()), Strings{"file://1/Home.wav|Pad"});
}

// The offline file holds the rows of a content root that went away.
class MediaBaseOffline : public MediaBaseWrites
{
protected:
    // The tests don't hand this path to the base, so it has to match the place where the base
    // itself looks for its offline file.
    std::string offlineFile() const { return home.path + "/config/Varnhold Test/mediaOffline3.db"; }

    // Two rows lie below Content and one outside it, so a test can tell a restore of one root from
    // a restore of the whole file.
    void keepOffline()
    {
        createDatabaseFile(offlineFile(), homeVolume, false);
        addRows(offlineFile(), {{"Content/a.wav", "Bass"}, {"Content/b.wav", "Pad"}, {"Else.wav", "Keys"}});
    }

    // The result packs two numbers: the low 32 bits are the status and the high 32 bits the code.
    // The value 4 gives status 4 and code 0.
    static int32 status(int64 result) { return static_cast<int32>(result & 0xffffffff); }
    static int32 code(int64 result) { return static_cast<int32>(result >> 32); }
};

TEST_F(MediaBaseOffline, ImportingARootKeptOfflineRestoresItsRows)
{
    keepOffline();
    openTheBase();
    // A precondition: with a new local database the offline file stays closed, and the import
    // below would answer 3 instead of 4.
    ASSERT_FALSE(base->isLocalDatabaseNew());
    const int64 result = base->importContent(folder(homeVolume + "/Content"), 0, false);
    EXPECT_EQ(status(result), 4);
    EXPECT_EQ(code(result), 0);
    ASSERT_TRUE(writersIdle());
    // Restoring moves the rows: they appear in the local file and are missing from the offline
    // file, where the row outside Content remains.
    EXPECT_EQ(rows(localFile()), (Strings{"file://1/Content/a.wav|Bass", "file://1/Content/b.wav|Pad"}));
    EXPECT_EQ(rows(offlineFile()), Strings{"file://1/Else.wav|Keys"});

    // Nothing left offline: the content is imported as usual.
    EXPECT_EQ(status(base->importContent(folder(homeVolume + "/Content"), 0, false)), 3);
}

TEST_F(MediaBaseOffline, ForcingAnImportAfterTheRestoreStillImports)
{
    keepOffline();
    openTheBase();
    // With the last argument true the answer is 6, not the 4 of a mere restore, because the
    // content is imported as well.
    EXPECT_EQ(status(base->importContent(folder(homeVolume + "/Content"), 0, true)), 6);
}

TEST_F(MediaBaseOffline, ANewLocalDatabaseNeverOpensTheOfflineFile)
{
    // Without its file the local database is created anew when the base opens, which is the
    // condition under test.
    std::filesystem::remove(localFile());
    keepOffline();
    openTheBase();
    ASSERT_TRUE(base->isLocalDatabaseNew());
    EXPECT_EQ(status(base->importContent(folder(homeVolume + "/Content"), 0, false)), 3);
    EXPECT_EQ(rows(offlineFile()).size(), 3u);
}

TEST_F(MediaBaseOffline, MovingToTheOfflineFileCopiesThenRemovesLocally)
{
    addRows(localFile(), {{"Content/a.wav", "Bass"}, {"Content/b.wav", "Pad"}, {"Else.wav", "Keys"}});
    openTheBase();
    EXPECT_TRUE(base->moveToOfflineDatabase(folder(homeVolume + "/Content")));
    ASSERT_TRUE(writersIdle());
    EXPECT_EQ(rows(localFile()), Strings{"file://1/Else.wav|Keys"});
    // The base made this file itself, as keepOffline wasn't called, so the id of Home in it has to
    // be looked up.
    EXPECT_EQ(rows(offlineFile()), (Strings{urlOf(offlineFile(), homeVolume) + "Content/a.wav|Bass",
                                            urlOf(offlineFile(), homeVolume) + "Content/b.wav|Pad"}));
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
