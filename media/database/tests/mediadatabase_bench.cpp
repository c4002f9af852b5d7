/*
 * Times two costs of MediaDataBase on real SQLite files in a temporary folder: opening a file of
 * kCount media rows, and asking coversPath about kCount paths. Both benchmarks first open the file
 * through the class so that its tables exist, then add rows over a separate raw SQLite connection,
 * and open it again for the measurement. Items processed are set to iterations times kCount, so
 * the reported rate is per row or per path.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediadatabase.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

namespace MediadatabaseBench
{
namespace
{

constexpr int kCount = 100000;

// Uses a connection of its own and closes it before returning, so the changes are in the file when
// the next openFile reads it.
void exec(const std::string& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
}

IPtr<MediaDataBase> openFile(const std::string& file)
{
    auto database = owned(new MediaDataBase(nullptr));
    auto path = owned(FNPath::newFromUtf8(file));
    database->open(path.get(), false);
    return database;
}

// A file of the current version with one volume and kCount media rows below it.
std::string makeFileOfRows(const FS::Testing::TemporaryFolder& folder)
{
    const std::string file = folder / "varnhold3.db";
    openFile(file);
    // One transaction around all rows: otherwise SQLite would commit each of the 100000 inserts
    // separately, which makes the preparation far slower.
    std::string sql = "BEGIN; INSERT INTO volumes VALUES (1, 0, '/Volumes/Samples', 'Samples', 0);";
    for (int i = 0; i < kCount; ++i)
        sql += "INSERT INTO media (depth, url, volume_id) VALUES (2, 'file://1/Drums/" + std::to_string(i) +
               ".wav', 1);";
    exec(file, sql + "COMMIT;");
    return file;
}

// Opening: the version is read, the schema checked, volumes and special locations read;
// with an older version every row below a volume gets its id again.
void OpenFileOfRows(benchmark::State& state)
{
    FS::Testing::TemporaryFolder folder;
    const std::string file = makeFileOfRows(folder);
    const bool older = state.range(0) != 0;
    for (auto _ : state)
    {
        // Set back before every iteration, with the clock stopped, so that each timed opening
        // meets the older version even if the previous one has raised it.
        if (older)
        {
            state.PauseTiming();
            exec(file, "UPDATE dbinfo SET value='3.2.0' WHERE key='dbversion'");
            state.ResumeTiming();
        }
        // The returned pointer is a temporary that lives until the end of this statement, so
        // releasing the database is part of the measured time.
        benchmark::DoNotOptimize(openFile(file).get());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(OpenFileOfRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void CoversPath(benchmark::State& state)
{
    FS::Testing::TemporaryFolder folder;
    const std::string file = folder / "varnhold3.db";
    openFile(file);
    exec(file, "INSERT INTO volumes VALUES (1, 0, '/Volumes/Samples', 'Samples', 0), (2, 0, '/', 'Root', 0);"
               "INSERT INTO special_locations (depth, url) VALUES (2, 'file://2/srv/Loops')");
    // Opened again after the insert, because volumes and special locations are read at opening.
    IPtr<MediaDataBase> database = openFile(file);
    std::vector<IPtr<FNPath>> paths;
    paths.reserve(kCount);
    const char* prefixes[] = {"/Volumes/Samples/Drums/", "/srv/Loops/", "/Volumes/Other/", "/home/user/"};
    for (int i = 0; i < kCount; ++i)
        paths.push_back(owned(FNPath::newFromUtf8(prefixes[i % 4] + std::to_string(i) + ".wav")));
    for (auto _ : state)
        for (const IPtr<FNPath>& path : paths)
            benchmark::DoNotOptimize(database->coversPath(path.get()));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(CoversPath)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace MediadatabaseBench

} // namespace Quelmarsh::QmMedia::MediaService
