/*
 * Times the conversion of file paths to media URLs and back, and the insertion of rows into
 * SQLite, once through the project's own Statement class and once through the C interface. Both
 * insert benchmarks write the same 100000 rows in one transaction to a fresh database, so the
 * difference between them is the cost of the wrapper.
 */
#include "media/database/mediaurl.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace DatabaseBench
{
namespace
{

constexpr int kCount = 100000;

// The caller owns one reference to each path and has to release them. Even numbers give
// "/home/user/Music/0.wav" and the like, odd ones "/Volumes/Samples/Drums/1.wav", so the volume
// changes with every path.
std::vector<FPath*> samplePaths()
{
    std::vector<FPath*> paths;
    paths.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        const std::string text =
            (i % 2 ? "/Volumes/Samples/Drums/" : "/home/user/Music/") + std::to_string(i) + ".wav";
        String wide;
        wide.fromUTF8(text.c_str());
        paths.push_back(new FPath(wide.text16()));
    }
    return paths;
}

void MediaUrlRoundTrip(benchmark::State& state)
{
    StandInVolumes volumes;
    // Odd paths lie below this volume and even ones only below the root, so both cases are part of
    // the measurement.
    volumes.add("/Volumes/Samples", 0x1a);
    volumes.add("/", 5);
    const std::vector<FPath*> paths = samplePaths();
    for (auto _ : state)
        for (FPath* path : paths)
        {
            MediaUrl url(path, &volumes);
            // Each conversion back creates a new path; without the release every round would leave
            // 100000 of them behind.
            FNPath* back = url.toPath(kPathFile);
            back->release();
        }
    state.SetItemsProcessed(state.iterations() * kCount);
    for (FPath* path : paths)
        path->release();
}
BENCHMARK(MediaUrlRoundTrip)->Unit(benchmark::kMillisecond);

void InsertsThroughStatements(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new database for every iteration, so each one starts with the same empty table.
        // Opening it is timed here and in the raw benchmark alike.
        Sqlite::Testing::SqliteFixture fixture;
        Sqlite::Connection* connection = fixture.database->acquireTransaction(false);
        {
            // The inner block ends the statement before the commit and before its connection is
            // given back.
            Sqlite::Statement insert(connection, "INSERT INTO t VALUES (?, ?)");
            for (int i = 0; i < kCount; ++i)
            {
                insert.bindInt(1, i);
                insert.bindText(2, "file://1a/Drums/kick.wav");
                insert.execute();
            }
        }
        connection->commit();
        fixture.database->releaseConnection(connection);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(InsertsThroughStatements)->Unit(benchmark::kMillisecond);

void InsertsThroughRawSqlite(benchmark::State& state)
{
    for (auto _ : state)
    {
        Sqlite::Testing::SqliteFixture fixture;
        sqlite3* handle = fixture.rawConnection();
        // Without an explicit transaction SQLite would commit every insert separately, and that
        // cost would hide the one being measured.
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
        for (int i = 0; i < kCount; ++i)
        {
            sqlite3_bind_int(insert, 1, i);
            // SQLITE_TRANSIENT makes SQLite copy the text at each binding, which is part of the
            // time measured.
            sqlite3_bind_text(insert, 2, "file://1a/Drums/kick.wav", -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        // Has to come before the close, because sqlite3_close() refuses a connection that still
        // has unfinalized statements.
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(InsertsThroughRawSqlite)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace DatabaseBench

} // namespace Quelmarsh::QmMedia::MediaService::Testing
