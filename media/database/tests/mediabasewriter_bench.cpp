/*
 * Measures the insertion of 100000 rows, once as single work items through a MediaBaseWriter and
 * once straight through an InsertStatement, with and without a savepoint around each row.
 * BenchFile gives each pass a new database file with a created media table, and QuietOwner
 * supplies the volumes and swallows the notices. Building the file is kept out of the timed part.
 * The commit is timed in the direct variant, so that the cost of storing the rows is included.
 */
#include "framework/filesystem/paths/fpath.h"
#include "media/database/databasework.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediabasewriterowner.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/model/pattributes.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace MediabasewriterBench
{
namespace
{

constexpr int kRows = 100000;

// Stands in for the database that owns a writer. It resolves volumes, because the URLs need their
// ids, and drops the change lists, so that no observer's work is part of the measurement.
class QuietOwner : public MediaBaseWriterOwner
{
public:
    Volume* getVolumeForRoot(FPath* root, bool create) override
    {
        return volumes.getVolumeForRoot(root, create);
    }
    Volume* getVolume(const char8* key, bool create) override { return volumes.getVolume(key, create); }
    Volume* getVolumeById(int32 id) override { return volumes.getVolumeById(id); }
    void notifyDatabaseObservers(ITConstList<IDataBaseChangeItem>*) override {}
    bool coversPath(FPath*) override { return true; }

    StandInVolumes volumes;
};

// A new database file with the media table over the registered "Text" attribute, in
// a facade that is ready for writing.
class BenchFile
{
public:
    BenchFile()
    {
        // The static initializer runs once per process, while a BenchFile is built for each pass.
        // The attribute has to be registered before the first table is created, since the table
        // takes its columns from the registered attributes.
        static const bool ready = []
        {
            VarnholdInstance::instance();
            VarnholdState::instance().onSetupDone();
            VarnholdState::instance().onBackendSetupDone();
            VarnholdInstance::instance()->getAttributes()->_registerAttribute("Text", u"Text", kAttributeText,
                                                                              2, 0, nullptr, nullptr);
            return true;
        }();
        (void)ready;
        owner.volumes.add("/Volumes/Samples", 1);
        FNPath* path = FNPath::newFromUtf8(folder / "bench.db");
        database = owned(new Sqlite::Database(*path));
        path->release();
        table = owned(new MediaTable(&owner));
        Sqlite::Connection* connection = database->acquireConnection(false);
        connection->beginWrite();
        table->create(connection);
        connection->commit();
        database->releaseConnection(connection);
    }
    // Locking and unlocking drops the connections that the database keeps in its pool, so none of
    // them outlives the pass.
    ~BenchFile()
    {
        database->lock();
        database->unlock();
    }

    // The text consists of ASCII characters, so copying it char by char into a UTF-16 string gives
    // the same path.
    static MediaUrl urlOf(int row, MediaUrlVolumes* volumes)
    {
        const std::string text = "/Volumes/Samples/" + std::to_string(row) + ".wav";
        FPath path(std::u16string(text.begin(), text.end()).c_str());
        return MediaUrl(&path, volumes);
    }

    // Declared first and therefore destroyed last, after the database whose file lies in it.
    Sqlite::Testing::TemporaryFolder folder;
    QuietOwner owner;
    IPtr<Sqlite::Database> database;
    IPtr<MediaTable> table;
};

// Keeps a plain pointer to the attributes and a reference to the counter. Both belong to the
// benchmark function and must stay alive until the writer has finished the item.
class InsertOneRow : public DataBaseWork
{
public:
    InsertOneRow(int row, IAttributes* attributes, std::atomic<int>& done)
        : row(row), attributes(attributes), done(done)
    {
    }
    void execute(MediaBaseWriter* writer) override
    {
        writer->getInsertStatement().insertRow(writer->getMediaTable()->getColumns(),
                                               BenchFile::urlOf(row, writer->getVolumes()), attributes);
        // Counted after the insert, so an item that throws isn't counted and the benchmark doesn't
        // take it for done.
        ++done;
    }

private:
    int row;
    IAttributes* attributes;
    std::atomic<int>& done;
};

// One set serves all rows of a run, so building attributes isn't part of the measurement.
IPtr<PAttributes> textSet()
{
    auto set = owned(new PAttributes);
    set->set("Text", FVariant("kick"), 0);
    return set;
}

// Each row its own work item, run by the writer in batches, each item under a savepoint.
void insertRowsThroughTheWriter(benchmark::State& state)
{
    const IPtr<PAttributes> set = textSet();
    for (auto _ : state)
    {
        state.PauseTiming();
        BenchFile file;
        auto writer = owned(new MediaBaseWriter(file.database, file.table, &file.owner));
        // Raised on the writer's thread and read by the waiting benchmark thread, hence atomic.
        std::atomic<int> done{0};
        state.ResumeTiming();
        for (int row = 0; row < kRows; ++row)
            writer->addWork(new InsertOneRow(row, set.get(), done));
        // Both conditions are needed: the counter shows that each item ran, and the queue count,
        // which includes items already taken, shows that the writer is through with them.
        Sqlite::Testing::eventually([&] { return writer->queueCount(true) == 0 && done.load() == kRows; },
                                    std::chrono::seconds(600));
        state.PauseTiming();
        // Ends the writer while the clock is stopped and before the counter and the file that its
        // items refer to go out of scope.
        writer = nullptr;
        state.ResumeTiming();
    }
    // One pass handles kRows items, so the reported rate is rows per second and not passes per
    // second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(insertRowsThroughTheWriter)->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost of the per-item savepoint: the same rows in one transaction, with (1) and
// without (0) a savepoint around each.
void insertRowsWithAndWithoutSavepoints(benchmark::State& state)
{
    const bool savepoints = state.range(0) != 0;
    const IPtr<PAttributes> set = textSet();
    for (auto _ : state)
    {
        state.PauseTiming();
        BenchFile file;
        Sqlite::Connection* connection = file.database->acquireConnection(false);
        InsertStatement insert;
        // Fetched once for the whole pass. The items of the other benchmark ask the table for its
        // columns at each row, a difference to keep in mind when comparing the two.
        const ColumnList columns = file.table->getColumns();
        insert.prepare(columns, connection);
        // The transaction opens before the clock starts, but its commit below is timed.
        connection->beginExclusive();
        state.ResumeTiming();
        for (int row = 0; row < kRows; ++row)
        {
            if (savepoints) connection->exec("SAVEPOINT work_item");
            insert.insertRow(columns, BenchFile::urlOf(row, &file.owner), set.get());
            if (savepoints) connection->exec("RELEASE work_item");
        }
        connection->commit();
        state.PauseTiming();
        // The statement was prepared on this connection, so it is finalized before the connection
        // goes back to the pool.
        insert.finalize();
        file.database->releaseConnection(connection);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
// The argument becomes state.range(0): the first run goes without savepoints, the second with
// them. One iteration is enough, as it already covers kRows rows.
BENCHMARK(insertRowsWithAndWithoutSavepoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace MediabasewriterBench

} // namespace Quelmarsh::QmMedia::MediaService::Testing
