#pragma once

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/testing/linerecorder.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "system/tests/fs_testsupport.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace Quelmarsh::Sqlite::Testing
{

using FS::Testing::TemporaryFolder;
using Quelmarsh::Testing::LineRecorder;

// A database file "media.db" in a temporary folder, with the table t (a INTEGER,
// b TEXT) and a writer that records every line. The database is closed the way its
// owners close it (lock, unlock, release) before the folder goes.
class SqliteFixture
{
public:
    SqliteFixture()
    {
        FNPath* path = FNPath::newFromUtf8(folder / "media.db");
        database = new Database(*path);
        path->release();
        database->setLogWriter(&log);
        Connection* connection = database->acquireConnection(false);
        connection->exec("CREATE TABLE t (a INTEGER, b TEXT)");
        database->releaseConnection(connection);
    }
    ~SqliteFixture()
    {
        database->lock();
        database->unlock();
        database->release();
    }
    SqliteFixture(const SqliteFixture&) = delete;
    SqliteFixture& operator=(const SqliteFixture&) = delete;

    // A connection of its own on the same file, outside the pool, as another process
    // would hold one.
    sqlite3* rawConnection()
    {
        sqlite3* handle = nullptr;
        sqlite3_open_v2((folder / "media.db").c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        return handle;
    }

    // Rows of t, read on a connection of its own.
    int rowCount()
    {
        sqlite3* handle = rawConnection();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, "SELECT count(*) FROM t", -1, &statement, nullptr);
        const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        return count;
    }

    TemporaryFolder folder;
    LineRecorder log;
    Database* database = nullptr;
};

// Waits for the condition with a generous deadline; true when it came.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace Quelmarsh::Sqlite::Testing
