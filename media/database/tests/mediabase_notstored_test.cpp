#include "base/tests/finisheswithin.h"
#include "base/timerclock.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/tests/mediabase_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

// What the observers of the set of databases hear: the folders of rows not stored,
// with their counts and reasons, and the paths of every item reported as stored.
class StorageObserver final : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override
    {
        std::lock_guard guard(mutex);
        for (int32 i = 0; i < changes->size(); ++i)
        {
            kinds.push_back(changes->at(i)->getType());
            if (IPath* path = changes->at(i)->getPath())
            {
                char16 text[IPath::kPathBufferUnits] = {};
                path->getFullText(text);
                String wide(text);
                reported.insert(Sqlite::utf8Copy(wide).text8());
            }
        }
    }
    void onRowsNotStored(const char8* reason,
                         const std::vector<std::pair<std::string, int32>>& folders) override
    {
        std::lock_guard guard(mutex);
        for (const auto& [folder, failures] : folders)
            notStored.push_back(folder + " " + std::to_string(failures) + ": " + reason);
    }

    std::mutex mutex;
    std::set<std::string> reported;
    std::vector<int32> kinds; // of every item reported, in order
    Strings notStored;
};

class MediaBaseNotStored : public MediaBaseTest
{
protected:
    void SetUp() override
    {
        MediaBaseTest::SetUp();
        home = mountVolume("Home");
        createDatabaseFile(localFile(), home, false);
        base = openBase();
        base->addObserver(observer);
    }
    void TearDown() override
    {
        base->removeObserver(observer);
        MediaBaseTest::TearDown();
    }

    bool writersIdle()
    {
        return Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(60),
                                                     [&] { return base->writerQueueCount() == 0; });
    }

    // Rows whose notes take a page each, in the folder below the volume.
    void insertRows(const std::string& folder, int32 count)
    {
        for (int32 i = 0; i < count; ++i)
        {
            auto path =
                owned(FNPath::newFromUtf8(home + "/" + folder + "/take " + std::to_string(i) + ".wav"));
            auto made = owned<IMedium>(ProxyMedium::createWithPath(path->asInterface(), nullptr));
            made->getAttributes()->set("Category", FVariant(std::string(3000, 'n').c_str()), 2);
            base->insertMedia(made, true);
        }
    }

    // The file takes no page more: every connection the writer can get from now on
    // is held to the pages the file has (SQLite's page limit of a connection). The
    // writer's own connection is made stale, so it takes one of them.
    void fillTheDisk()
    {
        Sqlite::Database* file = base->getLocalDatabase()->getDatabase();
        file->lock();
        file->unlock();
        Sqlite::Connection* limited = file->acquireConnection(false);
        ASSERT_TRUE(limited);
        ASSERT_TRUE(limited->exec("PRAGMA max_page_count = 1"));
        file->releaseConnection(limited);
    }

    // Space again: every connection is made anew without a limit.
    void freeSpace()
    {
        Sqlite::Database* file = base->getLocalDatabase()->getDatabase();
        file->lock();
        file->unlock();
    }

    Strings storedUrls() { return rowsOf(localFile(), "SELECT url FROM media ORDER BY url"); }

    std::string home;
    IPtr<MediaBase> base;
    IPtr<StorageObserver> observer = owned(new StorageObserver);
};

TEST_F(MediaBaseNotStored, RowsAFullFileRefusesAreNeverReportedStoredAndALaterWholeScanWritesThem)
{
    insertRows("Kept", 1);
    ASSERT_TRUE(writersIdle());
    ASSERT_EQ(Strings{"file://1/Kept/take 0.wav"}, storedUrls());

    fillTheDisk();
    insertRows("Full", 40);
    ASSERT_TRUE(writersIdle());

    const std::string reason =
        "the catalogue " + localFile() + " could not be written: database or disk is full (SQLITE_FULL)";
    {
        std::lock_guard guard(observer->mutex);
        ASSERT_FALSE(observer->notStored.empty());
        EXPECT_EQ(home + "/Full 1: " + reason, observer->notStored.front());
    }
    const Strings stored = storedUrls();
    EXPECT_LT(stored.size(), 41u) << "the file took every row";
    EXPECT_EQ("file://1/Kept/take 0.wav", stored.front()) << "what was stored stays";
    {
        std::lock_guard guard(observer->mutex);
        for (const std::string& path : observer->reported)
        {
            const std::string url = "file://1/" + path.substr(home.size() + 1);
            EXPECT_TRUE(std::ranges::binary_search(stored, url)) << path << " reported but not stored";
        }
    }
    EXPECT_EQ(reason, lookupProblem(*base, {home}));
    EXPECT_EQ(reason, lookupProblem(*base, {home + "/Full"}));
    EXPECT_EQ("", lookupProblem(*base, {home + "/Kept"}));

    // A scan of the folder that queues its rows again once there is space stores them
    // and confirms the folder written.
    freeSpace();
    const uint64 scanStart = getSystemTimeMs();
    insertRows("Full", 40);
    base->confirmScanQueued(owned(FNPath::newFolderFromUtf8(home + "/Full")), scanStart);
    ASSERT_TRUE(writersIdle());
    EXPECT_EQ(41u, storedUrls().size());
    EXPECT_EQ("", lookupProblem(*base, {home}));
}

// A confirmation queued before the failed rows were made does not clear their folder.
TEST_F(MediaBaseNotStored, AConfirmationOlderThanTheFailedRowsLeavesTheFolderNoted)
{
    const uint64 before = getSystemTimeMs();
    fillTheDisk();
    insertRows("Full", 10);
    ASSERT_TRUE(writersIdle());
    ASSERT_NE("", lookupProblem(*base, {home}));

    freeSpace();
    base->confirmScanQueued(owned(FNPath::newFolderFromUtf8(home + "/Full")), before);
    ASSERT_TRUE(writersIdle());
    EXPECT_NE("", lookupProblem(*base, {home + "/Full"}));
}

// Markers queued among rows the full file refuses still reach the observers: a client
// waiting to go on, or on a folder's scan, is never left waiting.
TEST_F(MediaBaseNotStored, MarkersAmongRefusedRowsAreReportedAllTheSame)
{
    fillTheDisk();
    insertRows("Full", 20);
    base->scheduleClientProceedNotification();
    base->notifyScanDone(owned(FNPath::newFolderFromUtf8(home + "/Full")));
    insertRows("Full", 20);

    // The observers hear of a cycle after its items left the queue.
    const auto reportedOnce = [&](int32 kind)
    {
        std::lock_guard guard(observer->mutex);
        return std::ranges::count(observer->kinds, kind) == 1;
    };
    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(60),
                                                      [&] { return reportedOnce(kChangeClientProceed); }));
    EXPECT_TRUE(
        Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(60), [&] { return reportedOnce(kChangeScanDone); }));
    std::lock_guard guard(observer->mutex);
    EXPECT_FALSE(observer->notStored.empty());
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
