/*
 * Drives a MediaBaseWriter against a real SQLite file and checks the order in which its thread
 * runs queued items, what it commits and reports, and how it goes on after exceptions, failed
 * commits and lost connections. Most tests queue TestWork items, whose bodies run on the writer's
 * thread and are entered in a Journal as they start, while the owner's observer collects the lists
 * of finished work. To fix what is queued at a given moment, a test holds the thread at the start
 * of a cycle or occupies it with a blocking item. It then waits for the writer to become idle and
 * reads the table through a connection of its own.
 */
#include "base/timerclock.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/bulkinsertmedialistwork.h"
#include "media/database/mediaurl.h"
#include "media/database/tests/writer_testsupport.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/proxymedium.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Each case runs in a process of its own: the facade starts afresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using Strings = std::vector<std::string>;
using FS::Testing::TemporaryFolder;
using Quelmarsh::Testing::LineRecorder;
using Sqlite::Testing::eventually;

// What the items saw when they ran, in run order.
class Journal
{
public:
    struct Run
    {
        std::string label;
        uint64 startMs;
        // The generation of the connection the item ran on, or -1 without one. A higher value in a
        // later run shows that the writer has taken a new connection in between.
        int32 generation;
    };

    // The clock that stamps the starts; set before the first item runs.
    MediaBaseWriter::Clock clock = getSystemTimeMs;

    // Called on the writer's thread while the test thread may be reading, so the entry is added
    // under the mutex.
    void ran(const std::string& label, MediaBaseWriter* writer)
    {
        std::lock_guard lock(mutex);
        Sqlite::Connection* connection = writer->getConnection();
        runs.push_back({label, clock(), connection ? connection->getGeneration() : -1});
    }
    // Returns a copy made under the lock, so a test can walk through it while the writer adds
    // further runs.
    std::vector<Run> all()
    {
        std::lock_guard lock(mutex);
        return runs;
    }
    // Takes no lock itself, because all() does and the mutex can't be locked twice by one thread.
    Strings labels()
    {
        Strings result;
        for (const auto& run : all())
            result.push_back(run.label);
        return result;
    }

private:
    std::mutex mutex;
    std::vector<Run> runs;
};

// One class serves for both kinds of item. The writer calls execute for normal items and modifyDb
// for those whose needsModifyDb is true, and both end in run, so a test sets a flag instead of
// choosing a class.
class TestWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(TestWork, "Testing::TestWork", DataBaseWork)
    using Body = std::function<void(MediaBaseWriter*)>;

    TestWork(std::string label, Journal& journal, Body body = {})
        : label(std::move(label)), journal(journal), body(std::move(body))
    {
        // Set for each item, because the tests learn from the observer's lists which items were
        // stored.
        reportChange = true;
    }

    void execute(MediaBaseWriter* writer) override { run(writer); }
    void modifyDb(MediaBaseWriter* writer, MediaTable*, Sqlite::Connection*) override { run(writer); }
    bool needsModifyDb() override { return exclusive; }
    int32 queueRank() override { return rank; }
    IPath* getPath() override { return path.get(); }

    void run(MediaBaseWriter* writer)
    {
        // Entered before the body runs, so an item that throws still has its run in the journal.
        // Tests with throwing items count on that.
        journal.ran(label, writer);
        if (body) body(writer);
    }

    std::string label;
    // The journal is held by reference and has to outlive the item, including one that is still
    // queued when the writer is destroyed.
    Journal& journal;
    Body body;
    bool exclusive = false;
    // Matters among exclusive items, where the lower rank runs first: 0 goes ahead of 5, whatever
    // the order of queuing.
    int32 rank = kDefaultRank;
    // May stay null. An item without a path is not taken for a duplicate of a queued import.
    IPtr<IPath> path;
};

MetaClass TestWork::metaClassRecord("Testing::TestWork", nullptr, nullptr, &DataBaseWork::metaClassRecord);

// Behaves like TestWork under a class of its own, for the check that items with equal paths but
// different classes don't count as duplicates.
class OtherWork : public TestWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(OtherWork, "Testing::OtherWork", TestWork)
    using TestWork::TestWork;
};

MetaClass OtherWork::metaClassRecord("Testing::OtherWork", nullptr, nullptr, &TestWork::metaClassRecord);

// Stand-ins of the row items that carry a medium.
class InsertLikeWork : public TestWork
{
public:
    // Takes the class name of the real insert item although it isn't derived from it. Together
    // with the medium, which a plain TestWork doesn't offer, this lets it take the real item's
    // part in dropQueuedInserts.
    QM_DECLARE_NAMED_CM_CLASS(InsertLikeWork, "QmMedia::MediaService::InsertWork", TestWork)
    using TestWork::TestWork;
    IMedium* getMedium() override { return medium.get(); }
    IPtr<IMedium> medium;
};

MetaClass InsertLikeWork::metaClassRecord("Testing::InsertWork", nullptr, nullptr,
                                          &TestWork::metaClassRecord);

class UpdateLikeWork : public InsertLikeWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(UpdateLikeWork, "QmMedia::MediaService::UpdateWork", InsertLikeWork)
    using InsertLikeWork::InsertLikeWork;
};

MetaClass UpdateLikeWork::metaClassRecord("Testing::UpdateWork", nullptr, nullptr,
                                          &InsertLikeWork::metaClassRecord);

IPtr<IPath> pathOf(const std::string& text)
{
    FNPath* path = FNPath::newFromUtf8(text);
    IPtr<IPath> result(path->asInterface());
    // The IPtr holds a reference of its own, so the one that came with newFromUtf8 is given up
    // here.
    path->release();
    return result;
}

IPtr<IMedium> mediumAt(const std::string& text)
{
    IPtr<IPath> path = pathOf(text);
    // The cast relies on pathOf, whose result comes from an FNPath and therefore also has the
    // IPath2 interface. It wouldn't hold for an arbitrary IPath.
    return owned<IMedium>(ProxyMedium::createWithPath(static_cast<IPath2*>(path.get()), nullptr));
}

// Real work items, such as a bulk insert, have no label and appear as "<other>".
std::string labelOf(const IPtr<IDataBaseChangeItem>& item)
{
    auto* work = dynamic_cast<TestWork*>(item.get());
    return work ? work->label : "<other>";
}

class WriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        VarnholdState::instance().onSetupDone();
        VarnholdState::instance().onBackendSetupDone();
        // Attributes registered before the table is created become its columns. One that a test
        // registers later has no column until an item adds it.
        registerAttribute("Text");
        registerAttribute("FileName");
        owner.volumes.add("/Volumes/Samples", 0x1a);

        // The database gets a folder of its own inside the temporary one, so that a test can
        // rename it away and make the file unreachable.
        std::filesystem::create_directory(folder / "db");
        FNPath* path = FNPath::newFromUtf8(folder / "db/varnhold3.db");
        database = owned(new Sqlite::Database(*path));
        path->release();
        database->setLogWriter(&log);
        table = owned(new MediaTable(&owner));
        Sqlite::Connection* connection = database->acquireConnection(false);
        ASSERT_TRUE(connection && connection->beginWrite());
        ASSERT_TRUE(table->create(connection));
        ASSERT_TRUE(connection->exec("CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial TEXT, root TEXT, "
                                     "name TEXT, flags INTEGER)"));
        connection->commit();
        // Returned before the writer is created, so the setup keeps no connection or open
        // transaction that could stand in the writer's way.
        database->releaseConnection(connection);

        writer = owned(new MediaBaseWriter(database, table, &owner));
        // A batch's deadline passes only when a test moves this clock, however slowly
        // the items run.
        writer->setClock([this] { return clockMs.load(); });
    }

    ~WriterTest() override
    {
        // The writer goes first: its thread must have ended before the journal, the owner and the
        // clock that its items use are destroyed.
        writer = nullptr;
        // The database can be null here if an assertion ended SetUp early.
        if (database)
        {
            database->lock();
            database->unlock();
        }
    }

    // A case repeated in one process (--gtest_repeat) finds the attribute it added before.
    static void registerAttribute(const char8* id)
    {
        if (VarnholdInstance::instance()->getAttributes()->findAttribute(id)) return;
        const std::u16string name = wideOf(id);
        ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                      id, name.c_str(), kAttributeText, 2, 0, nullptr, nullptr),
                  0);
    }

    // The returned item belongs to whoever queues it: addWork takes over the reference. Fields
    // such as path or rank are therefore set before the item is queued.
    TestWork* work(const std::string& label, TestWork::Body body = {})
    {
        return new TestWork(label, journal, std::move(body));
    }

    TestWork* exclusiveWork(const std::string& label, int32 rank, TestWork::Body body = {})
    {
        TestWork* item = work(label, std::move(body));
        item->exclusive = true;
        item->rank = rank;
        return item;
    }

    // An item that inserts the row of a file below "/Volumes/Samples" with a value.
    TestWork::Body inserting(const std::string& name, const std::string& id = "Text",
                             const char8* value = "x")
    {
        // The name and the id are copied, but the value is kept as a pointer, so it has to be a
        // string literal or otherwise live until the item has run.
        return [this, name, id, value](MediaBaseWriter* w)
        {
            FPath path(wideOf("/Volumes/Samples/" + name).c_str());
            const MediaUrl url(&path, &owner.volumes);
            auto set = owned(new TestAttributes);
            set->put(id, FVariant(value));
            w->getInsertStatement().insertRow(table->getColumns(), url, set);
        };
    }

    // Holds the writer thread in its first queue notice until the returned promise is
    // kept, so that what is queued meanwhile lands in one batch.
    std::promise<void> holdWriterAtCycleStart()
    {
        // Install the gate before the first addWork, since the writer's thread reads the hook as
        // soon as it runs. Once the promise is kept, the shared future stays ready and later
        // cycles pass without waiting.
        std::promise<void> open;
        auto gate = open.get_future().share();
        // addWork also notifies on the calling thread. Without this comparison the test would wait
        // there for a promise that it has yet to keep.
        const auto queuing = std::this_thread::get_id();
        owner.observer->beforeQueueNotice = [gate, queuing]
        {
            if (std::this_thread::get_id() != queuing) gate.wait();
        };
        return open;
    }

    // An item that runs until released, or until the writer interrupts its connection.
    struct Blocker
    {
        // Kept when the item is running. A test that waits for it knows that whatever it queues
        // next stays in the queue until the release.
        std::promise<void> started;
        std::promise<void> release;
    };
    TestWork* blocking(Blocker& blocker)
    {
        // A std::function needs captures that can be copied, which a plain future can't be, so the
        // body holds a shared one.
        auto released = blocker.release.get_future().share();
        return work("blocking",
                    [&blocker, released](MediaBaseWriter* w)
                    {
                        blocker.started.set_value();
                        // Waits in steps of a millisecond to look at the connection in between.
                        // This lets the destruction of the writer end an item that no test
                        // releases.
                        while (released.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
                               !w->getConnection()->isInterrupted())
                        {
                        }
                    });
    }

    // The first column of the query, read on a connection of the test's own.
    Strings query(const std::string& sql)
    {
        sqlite3* handle = nullptr;
        // A separate read-only connection sees what has been committed and nothing of a
        // transaction that the writer still has open.
        sqlite3_open_v2((folder / "db/varnhold3.db").c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
        Strings values;
        // If the file can't be opened or the query isn't valid, the statement is null, the first
        // step doesn't return a row and the result is an empty list.
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            const auto* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        return values;
    }

    // Keeps the grouping: each inner list is one notice from the writer, so a test can see which
    // items were reported together.
    std::vector<Strings> reportedLists()
    {
        std::vector<Strings> lists;
        for (const auto& list : owner.observer->workDone())
        {
            Strings labels;
            for (const auto& item : list)
                labels.push_back(labelOf(item));
            lists.push_back(labels);
        }
        return lists;
    }

    // The count includes items that were taken from the queue but aren't finished. Reports can
    // still be on their way at this point, so tests that need them wait for them too.
    bool idle() { return writer->queueCount(true) == 0; }

    TemporaryFolder folder;
    LineRecorder log;
    // Stands still at 0 unless an item moves it. It is atomic because the items do so on the
    // writer's thread.
    std::atomic<uint64> clockMs{0};
    TestOwner owner;
    Journal journal;
    IPtr<Sqlite::Database> database;
    IPtr<MediaTable> table;
    IPtr<MediaBaseWriter> writer;
};

TEST_F(WriterTest, ItemsQueuedWhileIdleShareOneCommitAndOneList)
{
    std::promise<void> open = holdWriterAtCycleStart();
    writer->addWork(work("a", inserting("a.wav")));
    // addWork tells the observers on the queuing thread.
    EXPECT_EQ(owner.observer->queueNotices().at(0), std::this_thread::get_id());
    writer->addWork(work("b", inserting("b.wav")));
    // Both items still wait, because the writer is held in its notice before it takes anything.
    EXPECT_EQ(writer->queueCount(false), 2);
    open.set_value();

    ASSERT_TRUE(eventually([&] { return !owner.observer->workDone().empty() && idle(); }));
    EXPECT_EQ(reportedLists(), (std::vector<Strings>{{"a", "b"}}));
    EXPECT_EQ(query("SELECT url FROM media ORDER BY url"), (Strings{"file://1a/a.wav", "file://1a/b.wav"}));
}

// Within one batch the items start at most 2000 ms after its transaction began, and
// every commit is followed by exactly one list. Each item takes 40 ms of the writer's
// clock.
TEST_F(WriterTest, ASteadyStreamIsCommittedAtLeastEveryTwoSeconds)
{
    // At 40 ms each, 100 items take 4000 ms of the test clock. With at most 2000 ms between the
    // starts in a batch, they need at least two commits.
    constexpr int kItems = 100;
    int commits = 0;
    // The journal has to use the writer's clock here, or the starts couldn't be compared with the
    // batch limit.
    journal.clock = [this] { return clockMs.load(); };
    std::promise<void> open = holdWriterAtCycleStart();
    // Queued first, so that the hook is installed inside the first batch and sees the commit of
    // that batch too. Returning 0 from the hook lets the commit go ahead.
    writer->addWork(work("hook",
                         [&commits](MediaBaseWriter* w)
                         {
                             sqlite3_commit_hook(
                                 w->getConnection()->getHandle(),
                                 [](void* count)
                                 {
                                     ++*static_cast<int*>(count);
                                     return 0;
                                 },
                                 &commits);
                         }));
    for (int i = 0; i < kItems; ++i)
        writer->addWork(work(std::to_string(i), [this](MediaBaseWriter*) { clockMs += 40; }));
    open.set_value();
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == kItems + 1; }));
    // The journal is complete before the last list has arrived, so the reports need a wait of
    // their own. The extra one in the sum is the item that installed the hook.
    ASSERT_TRUE(eventually(
        [&]
        {
            size_t reported = 0;
            for (const auto& list : reportedLists())
                reported += list.size();
            return reported == kItems + 1;
        }));

    std::map<std::string, uint64> starts;
    for (const auto& run : journal.all())
        starts[run.label] = run.startMs;
    const auto lists = reportedLists();
    EXPECT_GE(lists.size(), 2u);
    EXPECT_EQ(commits, static_cast<int>(lists.size()));
    for (const auto& list : lists)
    {
        uint64 first = UINT64_MAX, last = 0;
        for (const auto& label : list)
        {
            first = std::min(first, starts[label]);
            last = std::max(last, starts[label]);
        }
        EXPECT_LE(last - first, MediaBaseWriter::kBatchTimeMs) << list.size() << " items";
    }
}

TEST_F(WriterTest, ExclusiveItemsRunFirstByRankThenTheQueueOnANewConnection)
{
    // Registered after SetUp created the table, so the column is missing. The ten normal items
    // write to it and can succeed only after the item of rank 5 has added it.
    registerAttribute("Added");
    Blocker blocker;
    writer->addWork(blocking(blocker));
    blocker.started.get_future().wait();

    for (int i = 0; i < 10; ++i)
        writer->addWork(
            work("n" + std::to_string(i), inserting("n" + std::to_string(i) + ".wav", "Added", "yes")));
    writer->addWork(exclusiveWork(
        "rank 5", 5,
        [this](MediaBaseWriter* w)
        {
            IAttributeRecord* added = VarnholdInstance::instance()->getAttributes()->findAttribute("Added");
            ASSERT_TRUE(table->addColumn(w->getConnection(), added));
        }));
    // Queued last but run first among the waiting items, because its rank is lower than 5.
    writer->addWork(exclusiveWork("rank 0", 0));
    // Ten normal and two exclusive items wait. The second count is 13 because it adds the blocking
    // item, which is running.
    EXPECT_EQ(writer->queueCount(false), 12);
    EXPECT_EQ(writer->queueCount(true), 13);
    blocker.release.set_value();

    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 13; }));
    EXPECT_EQ(journal.labels(), (Strings{"blocking", "rank 0", "rank 5", "n0", "n1", "n2", "n3", "n4", "n5",
                                         "n6", "n7", "n8", "n9"}));
    const auto runs = journal.all();
    // Index 3 is n0, after the blocking item and the two exclusive ones. Its higher generation
    // shows that normal work resumed on a new connection once the table had changed.
    EXPECT_GT(runs[3].generation, runs[0].generation);
    EXPECT_EQ(query(R"(SELECT "Added" FROM media ORDER BY url)"), Strings(10, "yes"));
}

TEST_F(WriterTest, AThrowingItemIsUndoneAloneAndTheRestOfItsBatchCommits)
{
    std::promise<void> open = holdWriterAtCycleStart();
    writer->addWork(work("a", inserting("a.wav")));
    writer->addWork(work("b",
                         [this](MediaBaseWriter* w)
                         {
                             // The row is written before the exception, so the test shows that the
                             // item's own insert is undone and not merely skipped.
                             inserting("b.wav")(w);
                             throw std::runtime_error("boom");
                         }));
    writer->addWork(work("c", inserting("c.wav")));
    open.set_value();

    ASSERT_TRUE(eventually([&] { return !owner.observer->workDone().empty() && idle(); }));
    EXPECT_EQ(reportedLists(), (std::vector<Strings>{{"a", "c"}}));
    EXPECT_EQ(query("SELECT url FROM media ORDER BY url"), (Strings{"file://1a/a.wav", "file://1a/c.wav"}));
    const Strings lines = log.takeTexts();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "MediaBaseWriter ERROR - Exception: std::exception: boom\n"),
        1);
}

TEST_F(WriterTest, AThrowingExclusiveItemRollsBackItsOwnTransaction)
{
    writer->addWork(exclusiveWork("exclusive", 5,
                                  [this](MediaBaseWriter* w)
                                  {
                                      inserting("m.wav")(w);
                                      throw std::runtime_error("schema");
                                  }));
    writer->addWork(work("after", inserting("after.wav")));

    // Both runs count, since the journal notes an item before its body can throw.
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 2; }));
    ASSERT_TRUE(eventually([&] { return !reportedLists().empty(); }));
    // The exclusive item has a transaction to itself, so its failure leaves the item queued after
    // it untouched.
    EXPECT_EQ(reportedLists(), (std::vector<Strings>{{"after"}}));
    EXPECT_EQ(query("SELECT url FROM media"), (Strings{"file://1a/after.wav"}));
    const Strings lines = log.takeTexts();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "MediaBaseWriter ERROR - Exception: std::exception: schema\n"),
        1);
}

TEST_F(WriterTest, WithoutAConnectionTheThreadEndsAndTheNextWorkStartsItAgain)
{
    // The pool goes and the file cannot be made again.
    database->lock();
    database->unlock();
    // The order matters: as long as the pool still had a connection, the writer could go on using
    // the file in spite of the renamed folder.
    std::filesystem::rename(folder / "db", folder / "gone");

    std::promise<void> open = holdWriterAtCycleStart();
    TestWork* first = work("first");
    first->path = pathOf("/Volumes/Samples/first.wav");
    writer->addWork(first);
    writer->addWork(work("second"));
    open.set_value();

    ASSERT_TRUE(eventually([&] { return !writer->isRunning(); }));
    EXPECT_EQ(writer->getExitResult(), MediaBaseWriter::kNoConnectionResult);
    // The first item was taken from the queue and the second wasn't. The count that includes taken
    // items is therefore 2, the other 1.
    EXPECT_EQ(writer->queueCount(false), 1);
    EXPECT_EQ(writer->queueCount(true), 2);
    const Strings lines = log.takeTexts();
    EXPECT_EQ(
        std::count(
            lines.begin(), lines.end(),
            "MediaBaseWriter - Testing::TestWork not run (no connection): /Volumes/Samples/first.wav\n"),
        1);

    std::filesystem::rename(folder / "gone", folder / "db");
    writer->addWork(work("third", inserting("third.wav")));
    // Queuing starts the thread again, and it goes on with "second", which was still waiting. The
    // first item was given up with a line in the log, so two runs are expected and not three.
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 2; }));
    EXPECT_TRUE(writer->isRunning());
    EXPECT_EQ(journal.labels(), (Strings{"second", "third"}));
    EXPECT_EQ(query("SELECT url FROM media"), (Strings{"file://1a/third.wav"}));
}

TEST_F(WriterTest, DestroyingTheWriterRunsNothingThatIsPending)
{
    Blocker blocker;
    writer->addWork(blocking(blocker));
    blocker.started.get_future().wait();
    writer->addWork(work("pending 1"));
    writer->addWork(work("pending 2"));

    // The stop interrupts the running item's connection, which ends it.
    writer = nullptr;
    // The blocker was never released, so the interrupt ended it. The two waiting items have no
    // entry because they were discarded without being run.
    EXPECT_EQ(journal.labels(), Strings{"blocking"});
}

TEST_F(WriterTest, ImportsAreRefusedOnlyForTheSameClassAndPath)
{
    Blocker blocker;
    writer->addWork(blocking(blocker));
    blocker.started.get_future().wait();
    // Stays in the queue during the whole loop, because the blocking item occupies the writer's
    // thread.
    TestWork* queued = work("queued");
    queued->path = pathOf("/Volumes/Samples/Content");
    writer->addWork(queued);

    struct Case
    {
        bool otherClass;
        const char8* path;
        bool refused;
    };
    // The four cases are the same class and path, another path, another class, and no path. Only
    // the first one agrees in both respects and is refused.
    for (const Case& c :
         {Case{false, "/Volumes/Samples/Content", true}, Case{false, "/Volumes/Samples/Other", false},
          Case{true, "/Volumes/Samples/Content", false}, Case{false, nullptr, false}})
    {
        // The candidates are merely compared and not queued, so the test keeps them in an IPtr and
        // they are released with it.
        IPtr<TestWork> candidate =
            owned(c.otherClass ? new OtherWork("candidate", journal) : work("candidate"));
        if (c.path) candidate->path = pathOf(c.path);
        EXPECT_EQ(writer->isImportQueued(candidate), c.refused)
            << (c.path ? c.path : "no path") << c.otherClass;
    }
    blocker.release.set_value();
}

TEST_F(WriterTest, AContentImportIsQueuedOncePerKindAndRoot)
{
    Blocker blocker;
    writer->addWork(blocking(blocker));
    blocker.started.get_future().wait();
    IPtr<FNPath> content = owned(FNPath::newFolderFromUtf8("/Volumes/Samples/Content"));
    IPtr<FNPath> other = owned(FNPath::newFolderFromUtf8("/Volumes/Samples/Other"));

    EXPECT_TRUE(writer->queueContentImport(content, nullptr, false));
    EXPECT_FALSE(writer->queueContentImport(content, nullptr, false));
    EXPECT_TRUE(writer->queueContentImport(content, nullptr, true)) << "a migration is another kind";
    EXPECT_FALSE(writer->queueContentImport(content, nullptr, true));
    EXPECT_TRUE(writer->queueMetaDataSQL(content, 65001));
    // Refused although the number differs from the queued one: the kind of work and the root
    // decide, and the number isn't compared.
    EXPECT_FALSE(writer->queueMetaDataSQL(content, 1252));
    EXPECT_TRUE(writer->queueContentImport(other, nullptr, false));
    // The accepted calls are the import and the migration of Content, its metadata SQL and the
    // import of Other. The three refused calls left nothing in the queue.
    EXPECT_EQ(writer->queueCount(false), 4);
    blocker.release.set_value();
}

TEST_F(WriterTest, QueuedInsertsAndTheirUpdatesOfAPathAreDropped)
{
    Blocker blocker;
    writer->addWork(blocking(blocker));
    blocker.started.get_future().wait();
    auto queue = [&](TestWork* item, const std::string& path)
    {
        // The items passed in are InsertLikeWork or derived from it, which the cast needs. The
        // medium is set before addWork, as from then on the writer may look at it.
        static_cast<InsertLikeWork*>(item)->medium = mediumAt(path);
        writer->addWork(item);
    };
    queue(new InsertLikeWork("insert a", journal), "/Volumes/Samples/a.wav");
    queue(new UpdateLikeWork("update a", journal), "/Volumes/Samples/a.wav");
    queue(new InsertLikeWork("insert b", journal), "/Volumes/Samples/b.wav");
    // Has the same path as the dropped items but is neither an insert nor an update, so it has to
    // stay.
    TestWork* other = work("other a");
    other->path = pathOf("/Volumes/Samples/a.wav");
    writer->addWork(other);

    writer->dropQueuedInserts(pathOf("/Volumes/Samples/a.wav"));
    // Of the four waiting items, "insert a" and "update a" are gone, while "insert b" and "other
    // a" remain.
    EXPECT_EQ(writer->queueCount(false), 2);
    blocker.release.set_value();
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 3; }));
    EXPECT_EQ(journal.labels(), (Strings{"blocking", "insert b", "other a"}));
}

TEST_F(WriterTest, AnInsertThatReplacesAQueuedUpdateWritesTheNewestValues)
{
    auto valued = [](const char8* value)
    {
        IPtr<IMedium> medium = mediumAt("/Volumes/Samples/kick.wav");
        medium->getAttributes()->set("Text", FVariant(value), 1);
        return medium;
    };
    // Runs ahead of the blocking item, so a row with v0 already exists when the update and the
    // second insert are queued.
    writer->queueInsert(valued("v0"), false);
    Blocker blocker;
    writer->addWork(blocking(blocker));
    blocker.started.get_future().wait();

    writer->queueUpdate(valued("v1"), false);
    // This insert takes the place of the waiting update. It has to overwrite the existing row as
    // the update would have done; handled as a plain insert it would leave v0 in place.
    writer->queueInsert(valued("v2"), false);
    EXPECT_EQ(writer->queueCount(false), 1) << "the insert took the update's place";
    blocker.release.set_value();
    ASSERT_TRUE(eventually([&] { return idle(); }));
    EXPECT_EQ(query(R"(SELECT "Text" FROM media)"), Strings{"v2"});

    writer->queueInsert(valued("v3"), false);
    ASSERT_TRUE(eventually([&] { return idle(); }));
    EXPECT_EQ(query(R"(SELECT "Text" FROM media)"), Strings{"v2"})
        << "a plain insert leaves a stored row alone";
}

TEST_F(WriterTest, AMediaListIsInsertedAndReportedAsOneBulkInsert)
{
    auto media = owned(new ListAdapter<IMedium>);
    for (const char8* name : {"a.wav", "b.wav"})
    {
        IPtr<IMedium> medium = mediumAt(std::string("/Volumes/Samples/") + name);
        // The 4 given with the value is stored beside it, in the column "f_Text", and is expected
        // there below.
        medium->getAttributes()->set("Text", FVariant(name), 4);
        media->addItem(medium);
    }
    // A null entry and a medium without a path are in the list as well. They must be passed over
    // without spoiling the two good entries, so two rows are expected from four entries.
    media->addItem(nullptr);
    media->addItem(owned<IMedium>(ProxyMedium::create()));
    writer->queueBulkInsertMediaList(media);

    ASSERT_TRUE(eventually([&] { return !owner.observer->workDone().empty() && idle(); }));
    const auto lists = owner.observer->workDone();
    ASSERT_EQ(lists.size(), 1u);
    // The whole list is one work item, so one report covers it, however many rows it wrote.
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0]->getType(), kChangeBulkInsert);
    EXPECT_EQ(query(R"(SELECT url || ' ' || "Text" || ' ' || "f_Text" FROM media ORDER BY url)"),
              (Strings{"file://1a/a.wav a.wav 4", "file://1a/b.wav b.wav 4"}));
    const Strings lines = log.takeTexts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "DataBaseWork - BulkInsertMediaListWork::execute ------------\n"),
              1);
}

// A file on shared storage, as far as the writer can tell.
class SharedDatabase : public Sqlite::Database
{
public:
    using Database::Database;
    // This answer alone makes the writer treat the file as shared. The file itself is the local
    // one of the fixture.
    bool isFileLocked() override { return true; }
};

TEST_F(WriterTest, OnASharedFileEveryCycleStartsWithAPause)
{
    FNPath* path = FNPath::newFromUtf8(folder / "db/varnhold3.db");
    auto shared = owned<Sqlite::Database>(new SharedDatabase(*path));
    path->release();
    auto sharedWriter = owned(new MediaBaseWriter(shared, table, &owner));
    // Uses the system clock, as the journal does by default, so the two times can be subtracted.
    // This second writer isn't given the test clock.
    const uint64 queued = getSystemTimeMs();
    sharedWriter->addWork(work("late"));
    ASSERT_TRUE(eventually([&] { return journal.all().size() == 1; }));
    EXPECT_GE(journal.all()[0].startMs - queued, static_cast<uint64>(MediaBaseWriter::kSharedCyclePauseMs));
    // Here too the writer ends before its database drops its connections.
    sharedWriter = nullptr;
    shared->lock();
    shared->unlock();
}

TEST_F(WriterTest, EveryStatementIsPreparedOnTheConnectionTheItemsRunOn)
{
    std::vector<bool> prepared;
    writer->addWork(work("check",
                         [&prepared](MediaBaseWriter* w)
                         {
                             for (int32 i = 0; i < MediaBaseWriter::kFixedStatementCount; ++i)
                             {
                                 // The casts walk through the fixed statements by number, so a
                                 // statement added to the enumeration is checked without a change
                                 // to this loop.
                                 Sqlite::Statement* statement =
                                     w->getStatement(static_cast<MediaBaseWriter::FixedStatement>(i));
                                 // A valid statement isn't enough: one prepared on an earlier
                                 // connection would work outside the transaction of the current
                                 // one.
                                 prepared.push_back(statement && statement->isStmtValid() &&
                                                    statement->getConnection() == w->getConnection());
                             }
                             prepared.push_back(w->getInsertStatement().isPrepared());
                             prepared.push_back(w->getUpdateStatement().isPrepared());
                             prepared.push_back(w->getUpdateByIdStatement().isPrepared());
                         }));
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 1; }));
    // Five fixed statements and the three row statements make eight entries, so this number has to
    // grow along with kFixedStatementCount.
    EXPECT_EQ(prepared, std::vector<bool>(8, true));
}

// The database's unlock leaves the connection the writer keeps stale; the writer takes
// a new one instead of skipping every later item.
TEST_F(WriterTest, AConnectionMadeStaleIsReplaced)
{
    writer->addWork(work("first", inserting("first.wav")));
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 1; }));
    database->lock();
    database->unlock();

    writer->addWork(work("second", inserting("second.wav")));
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 2; }));
    const auto runs = journal.all();
    // The second run has to happen on a newer connection than the first, since the old one went
    // stale with the unlock.
    EXPECT_GT(runs[1].generation, runs[0].generation);
    EXPECT_EQ(query("SELECT url FROM media ORDER BY url"),
              (Strings{"file://1a/first.wav", "file://1a/second.wav"}));
}

// Turns the next COMMIT of the writer's connection into a rollback.
void refuseNextCommit(MediaBaseWriter* writer)
{
    // SQLite takes a plain function pointer, so the hook can't capture anything and the flag has
    // to be static. The exchange clears it, which lets the commit after the refused one pass. A
    // result of 1 turns a COMMIT into a rollback.
    static std::atomic<bool> refuse;
    refuse = true;
    sqlite3_commit_hook(
        writer->getConnection()->getHandle(), [](void*) { return refuse.exchange(false) ? 1 : 0; }, nullptr);
}

// An exclusive item finds the writer's statements finalized: it writes its row plainly.
TestWork::Body insertingPlainly(const std::string& name)
{
    return [name](MediaBaseWriter* w)
    {
        // Written by hand, the URL has to carry the fixture's volume id in hexadecimal, 1a, to
        // look like the rows that the writer makes.
        const std::string sql = "INSERT INTO media (url) VALUES ('file://1a/" + name + "')";
        EXPECT_TRUE(w->getConnection()->exec(sql.c_str()));
    };
}

// Matches the whole line including the number, so a test with lost = 2 also checks that both items
// of the batch were counted as lost.
size_t countOf(const Strings& lines, int32 lost)
{
    const std::string line =
        "MediaBaseWriter - commit failed, work items not stored: " + std::to_string(lost) + "\n";
    return std::count(lines.begin(), lines.end(), line);
}

// The interrupt stands for one that ended the COMMIT: the writer must not keep the
// connection that refuses every begin since.
TEST_F(WriterTest, ABatchWhoseCommitFailsIsNotReportedAndTheWriterGoesOn)
{
    std::promise<void> open = holdWriterAtCycleStart();
    writer->addWork(work("a", inserting("a.wav")));
    writer->addWork(work("b",
                         [this](MediaBaseWriter* w)
                         {
                             inserting("b.wav")(w);
                             refuseNextCommit(w);
                             // Comes after the insert, which would otherwise be the one to fail
                             // instead of the commit.
                             w->getConnection()->interrupt();
                         }));
    open.set_value();
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 2; }));

    // A new connection is needed for this item to be stored, as the interrupted one refuses to
    // begin another transaction.
    writer->addWork(work("later", inserting("later.wav")));
    ASSERT_TRUE(eventually([&] { return idle() && !reportedLists().empty(); }));
    EXPECT_EQ(reportedLists(), (std::vector<Strings>{{"later"}}));
    EXPECT_EQ(query("SELECT url FROM media"), (Strings{"file://1a/later.wav"}));
    // Both items ran without an error of their own, yet both are lost, because they shared the
    // transaction that failed.
    EXPECT_EQ(countOf(log.takeTexts(), 2), 1u);
}

// A reader in the middle of a transaction keeps the item's COMMIT from its exclusive
// lock; the interrupt ends the wait at the first refusal.
TEST_F(WriterTest, AnExclusiveItemWhoseCommitFailsIsNotReported)
{
    // Hands the reader's connection from the writer's thread to the test, which has to close it
    // later.
    std::promise<sqlite3*> reading;
    writer->addWork(exclusiveWork(
        "exclusive", 5,
        [&](MediaBaseWriter* w)
        {
            insertingPlainly("m.wav")(w);
            sqlite3* reader = nullptr;
            sqlite3_open_v2((folder / "db/varnhold3.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
            // The SELECT inside an open transaction takes a read lock, and it is kept until the
            // COMMIT that the test sends further down.
            EXPECT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM media;", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            reading.set_value(reader);
            w->getConnection()->interrupt();
        }));
    writer->addWork(work("after", inserting("after.wav")));

    sqlite3* reader = reading.get_future().get();
    Strings lines;
    EXPECT_TRUE(eventually(
        [&]
        {
            // Taking the texts removes them from the recorder, so the lines of each poll are
            // collected here. Otherwise a line could be taken in one poll and be missing in the
            // next.
            for (auto& line : log.takeTexts())
                lines.push_back(line);
            return countOf(lines, 1) == 1;
        }));
    // The reader goes only after the failure has been logged. Ending it earlier could let the
    // exclusive item commit, and keeping it longer would hold up the commit of "after".
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    ASSERT_TRUE(eventually([&] { return idle() && !reportedLists().empty(); }));
    EXPECT_EQ(reportedLists(), (std::vector<Strings>{{"after"}}));
    EXPECT_EQ(query("SELECT url FROM media"), (Strings{"file://1a/after.wav"}));
}

TEST_F(WriterTest, WhenTheBatchBeforeAnExclusiveItemIsLostTheItemIsStillReported)
{
    Blocker blocker;
    auto released = blocker.release.get_future().share();
    // The helper blocking() writes no row, so this body does its own waiting after it has written
    // one and arranged for its commit to fail.
    writer->addWork(work("a",
                         [&blocker, released, this](MediaBaseWriter* w)
                         {
                             inserting("a.wav")(w);
                             refuseNextCommit(w);
                             blocker.started.set_value();
                             released.wait();
                         }));
    blocker.started.get_future().wait();
    // Queued while the batch of "a" is still open. That batch has to be committed before the
    // exclusive item can have its own transaction, and this is the commit that fails.
    writer->addWork(exclusiveWork("exclusive", 5, insertingPlainly("m.wav")));
    blocker.release.set_value();

    ASSERT_TRUE(eventually([&] { return idle() && !reportedLists().empty(); }));
    EXPECT_EQ(reportedLists(), (std::vector<Strings>{{"exclusive"}}));
    EXPECT_EQ(query("SELECT url FROM media"), (Strings{"file://1a/m.wav"}));
    // One item was lost, namely "a". The exclusive item had not been part of the failed
    // transaction and isn't counted.
    EXPECT_EQ(countOf(log.takeTexts(), 1), 1u);
}

// An interrupt between two cycles leaves the writer's connection refusing its next
// begin: the item taken then is logged, dropped and not reported. Run as a normal
// item and as one that needs modifyDb.
class ItemWithoutTransaction : public WriterTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ItemWithoutTransaction, IsLoggedAndNotReported)
{
    // The interrupt comes from inside the item, whose own batch is still committed and reported.
    // It is the next begin on this connection that is refused.
    writer->addWork(work("interrupting", [](MediaBaseWriter* w) { w->getConnection()->interrupt(); }));
    ASSERT_TRUE(eventually([&] { return idle() && !reportedLists().empty(); }));

    TestWork* refused = GetParam() ? exclusiveWork("refused", 5) : work("refused");
    // The path is set so that the expected log line can name it.
    refused->path = pathOf("/Volumes/Samples/refused.wav");
    writer->addWork(refused);
    Strings lines;
    ASSERT_TRUE(eventually(
        [&]
        {
            for (auto& line : log.takeTexts())
                lines.push_back(line);
            return idle() && std::count(lines.begin(), lines.end(),
                                        "MediaBaseWriter - Testing::TestWork not run (no transaction): "
                                        "/Volumes/Samples/refused.wav\n") == 1;
        }));

    // A stale connection is replaced, whatever it refuses.
    database->lock();
    database->unlock();
    writer->addWork(work("later", inserting("later.wav")));
    // Two runs are expected from three items, as the refused one never reached its body.
    ASSERT_TRUE(eventually([&] { return idle() && journal.all().size() == 2; }));
    EXPECT_EQ(journal.labels(), (Strings{"interrupting", "later"}));
    EXPECT_EQ(reportedLists(), (std::vector<Strings>{{"interrupting"}, {"later"}}));
    EXPECT_EQ(query("SELECT url FROM media"), (Strings{"file://1a/later.wav"}));
}

// Runs the test twice: with false the refused item is a normal one, with true an exclusive one of
// rank 5.
INSTANTIATE_TEST_SUITE_P(NormalAndExclusive, ItemWithoutTransaction, ::testing::Bool());

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
