/*
 * Measures two bulk operations on a media database in a temporary folder: queuing 100,000 inserts
 * and then moving their folder, and copying as many rows into an empty second file. Opening the
 * files and preparing rows is kept out of the measured time. The service has to be started before
 * a database is used, and queued writes count as done only once the writer's queue is empty.
 */
#include "base/fthread.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediadatabase.h"
#include "media/model/proxymedium.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace RowitemsBench
{
namespace
{

constexpr int kCount = 100000;

// The row items run only while the service is alive.
void startService()
{
    VarnholdInstance::instance();
    VarnholdState::instance().onSetupDone();
    VarnholdState::instance().onBackendSetupDone();
}

// Goes straight to the file with a connection of its own, past the database class and its write
// queue.
void exec(const std::string& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
}

IPtr<MediaDataBase> openFile(const std::string& file)
{
    auto database = owned(new MediaDataBase());
    auto path = owned(FNPath::newFromUtf8(file));
    database->open(path.get(), false);
    return database;
}

// Inserts and moves only join a queue, so without this wait the clock would stop before the rows
// are written. Checking once per millisecond adds about that much to a result at most.
void waitUntilWritten(MediaDataBase& database)
{
    while (database.writerQueueCount(true) > 0)
        Base::Thread::sleepMs(1);
}

// Queues kCount inserts below one folder, then moves the folder with everything in it.
void InsertThenMoveFolder(benchmark::State& state)
{
    startService();
    for (auto _ : state)
    {
        // Creating the folder and opening the file are not measured. The folder is declared first,
        // so the database reference goes before the folder does.
        state.PauseTiming();
        FS::Testing::TemporaryFolder folder;
        IPtr<MediaDataBase> database = openFile(folder / "varnhold3.db");
        state.ResumeTiming();
        for (int i = 0; i < kCount; ++i)
        {
            auto path = owned(FNPath::newFromUtf8("/Volumes/Samples/Drums/" + std::to_string(i) + ".wav"));
            auto medium = owned(ProxyMedium::createWithPath(path->asInterface(), nullptr));
            database->insertMedium(medium.get(), false);
        }
        // Lets the inserts finish, so that the move meets all 100,000 rows.
        waitUntilWritten(*database);
        auto from = owned(FNPath::newFolderFromUtf8("/Volumes/Samples/Drums"));
        auto to = owned(FNPath::newFolderFromUtf8("/Volumes/Samples/Kits/Drums"));
        database->moveMedia(from.get(), to.get(), false);
        waitUntilWritten(*database);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
// One pass already handles 100,000 rows, so the benchmark is kept from repeating it. The items
// reported are then 1 * 100,000.
BENCHMARK(InsertThenMoveFolder)->Unit(benchmark::kMillisecond)->Iterations(1);

// Copies kCount rows below one folder into an empty second file.
void CopyMediaTo(benchmark::State& state)
{
    startService();
    FS::Testing::TemporaryFolder folder;
    const std::string sourceFile = folder / "source.db";
    // Opening creates the tables that the inserts below need. The returned reference is dropped at
    // once, so exec doesn't write beside it.
    openFile(sourceFile);
    std::string sql = "BEGIN; INSERT INTO volumes VALUES (1, 0, '/Volumes/Samples', 'Samples', 0);";
    for (int i = 0; i < kCount; ++i)
        sql += "INSERT INTO media (depth, url, volume_id) VALUES (2, 'file://1/Drums/" + std::to_string(i) +
               ".wav', 1);";
    exec(sourceFile, sql + "COMMIT;");
    IPtr<MediaDataBase> source = openFile(sourceFile);
    auto drums = owned(FNPath::newFolderFromUtf8("/Volumes/Samples/Drums"));
    int target = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The counter gives each pass a new file, target0.db first, so the copy starts without
        // rows.
        IPtr<MediaDataBase> copy = openFile(folder / ("target" + std::to_string(target++) + ".db"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(source->copyMediaTo(drums.get(), copy.get(), nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(CopyMediaTo)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace RowitemsBench

} // namespace Quelmarsh::QmMedia::MediaService
