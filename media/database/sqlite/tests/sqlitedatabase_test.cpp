/*
 * Exercises the pool of a database: which connection it lends, what becomes of one that returns
 * late or in mid-transaction, who may read the files, and how acquires from several threads line
 * up. Connections are borrowed and handed back through the database, and results are mostly
 * counted over a separate connection, which sees only committed rows. Tests that build their own
 * database and get connections from it end with lock, unlock and release, as the fixture does. The
 * pool lock is held while a transaction begins, so one waiting writer also holds up other
 * acquires.
 */
#include "media/database/sqlite/tests/sqlite_testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quelmarsh::Sqlite::Testing
{

TEST(SqliteDatabase, LendsTheConnectionReleasedFirst)
{
    SqliteFixture fixture;
    Database& database = *fixture.database;
    Connection* a = database.acquireConnection(true);
    Connection* b = database.acquireConnection(true);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->isReadOnly()) << "a plain database opens read-write whatever is asked";
    // The order of release decides the order of lending: a goes back first and is lent first. A
    // stack would hand out b here.
    database.releaseConnection(a);
    database.releaseConnection(b);
    EXPECT_EQ(database.pooledCount(), 2);

    // Asks for read-write where the first round asked for read-only, and still gets the same
    // connections.
    EXPECT_EQ(database.acquireConnection(false), a);
    EXPECT_EQ(database.acquireConnection(false), b);
    database.releaseConnection(a);
    database.releaseConnection(b);
}

TEST(SqliteDatabase, ConnectionsLentOutWhileClosingGoStale)
{
    SqliteFixture fixture;
    Database& database = *fixture.database;
    Connection* lent = database.acquireTransaction(false);
    ASSERT_TRUE(lent);
    ASSERT_TRUE(lent->exec("INSERT INTO t VALUES (1, 'x')"));

    database.lock();
    database.unlock();

    EXPECT_FALSE(lent->isValid());
    EXPECT_FALSE(lent->commit());
    // Autocommit being off means SQLite still has the transaction open, so commit() refused
    // without sending anything.
    EXPECT_FALSE(sqlite3_get_autocommit(lent->getHandle())) << "no COMMIT may run on a stale connection";
    EXPECT_FALSE(lent->exec("SELECT 1"));
    EXPECT_FALSE(lent->beginRead());

    // The extra reference keeps the object alive after it is handed back, so its count can be
    // read. One left means that the pool gave up its own.
    lent->addRef();
    database.releaseConnection(lent);
    EXPECT_EQ(lent->getRefCount(), 1) << "the pool must not keep a stale connection";
    EXPECT_EQ(database.pooledCount(), 0);
    // Drops the last reference, which closes the handle, and SQLite rolls back the insert that was
    // never committed.
    lent->release();
    EXPECT_EQ(fixture.rowCount(), 0) << "closing the stale connection drops its transaction";
}

TEST(SqliteDatabase, ReleasingInsideATransactionRollsItBack)
{
    SqliteFixture fixture;
    Database& database = *fixture.database;
    Connection* connection = database.acquireTransaction(false);
    ASSERT_TRUE(connection && connection->isInTransaction());
    ASSERT_TRUE(connection->exec("INSERT INTO t VALUES (1, 'x')"));
    database.releaseConnection(connection);
    EXPECT_EQ(fixture.rowCount(), 0);

    Connection* again = database.acquireConnection(false);
    EXPECT_EQ(again, connection);
    // The zero rows above would also be seen with the insert still pending, as other connections
    // do not see uncommitted rows. This check shows that the transaction has ended.
    EXPECT_FALSE(again->isInTransaction());
    EXPECT_FALSE(again->isInterrupted());
    EXPECT_TRUE(again->exec("INSERT INTO t VALUES (2, 'y')")) << "the reused connection works in autocommit";
    database.releaseConnection(again);
    EXPECT_EQ(fixture.rowCount(), 1);
}

TEST(SqliteDatabase, FailedOpenAnswersNullAndLogsTheCode)
{
    TemporaryFolder folder;
    LineRecorder log;
    // SQLite can create a file but not the folder it lies in, so the open fails even in read-write
    // mode.
    FNPath* path = FNPath::newFromUtf8(folder / "missing/media.db");
    auto* database = new Database(*path);
    path->release();
    database->setLogWriter(&log);

    EXPECT_EQ(database->acquireConnection(false), nullptr);
    EXPECT_EQ(database->acquireTransaction(false), nullptr);
    const auto lines = log.takeTexts();
    // One line for each acquire: a failed open is logged once and is tried afresh by the next
    // call.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("SQLITE_CANTOPEN: \"", 0), 0u) << lines[0];
    database->release();
}

// The file holds the user's catalogue: no other user may read it or its journal,
// whatever the umask, also when SQLite makes the file, and a file of an earlier version
// is tightened. A file of another owner is not this user's to change.
TEST(SqliteDatabase, TheUsersFileAndJournalAreOwnerOnly)
{
    // Under this umask the files made below come out as 0644, readable by others, so a later 0600
    // has to come from the database's own doing.
    const FS::Testing::ScopedUmask permissive(022);
    TemporaryFolder folder;
    const std::string fresh = folder / "fresh.db";
    const std::string older = folder / "older.db";
    const std::string foreign = folder / "foreign.db";
    for (const std::string& file : {older, foreign})
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE t (a INTEGER, b TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
        // An empty journal left beforehand lets the test see that an existing journal is tightened
        // too, not just a new one.
        FS::Testing::writeFile(file + "-journal", "");
        ASSERT_EQ(FS::Testing::modeOf(file), 0644u);
        ASSERT_EQ(FS::Testing::modeOf(file + "-journal"), 0644u);
    }
    // Giving a file away needs privileges. Without them the call fails, the file stays this
    // user's, and it is expected to be tightened like the older one.
    const bool canHandOver = ::chown(foreign.c_str(), 65534, 65534) == 0;

    for (const std::string& file : {fresh, older, foreign})
    {
        SCOPED_TRACE(file);
        FNPath* path = FNPath::newFromUtf8(file);
        auto* database = new Database(*path);
        path->release();
        Connection* connection = database->acquireTransaction(false);
        ASSERT_NE(connection, nullptr);
        if (file == fresh)
        {
            // Only the fresh file lacks the table, as the other two got theirs above.
            EXPECT_TRUE(connection->exec("CREATE TABLE t (a INTEGER, b TEXT)"));
        }
        EXPECT_TRUE(connection->exec("INSERT INTO t VALUES (1, 'x')"));
        const mode_t expected = file == foreign && canHandOver ? 0644u : 0600u;
        EXPECT_EQ(FS::Testing::modeOf(file), expected);
        // Has to be read before the commit, since SQLite's default journal mode deletes the
        // journal when the transaction ends.
        EXPECT_EQ(FS::Testing::modeOf(file + "-journal"), expected) << "the journal of the open transaction";
        EXPECT_TRUE(connection->commit());
        database->releaseConnection(connection);
        database->lock();
        database->unlock();
        database->release();
    }
}

TEST(SqliteDatabase, NewWriterReachesPooledConnections)
{
    SqliteFixture fixture;
    Database& database = *fixture.database;
    // Puts an open connection into the pool while the first writer is still set, so the next
    // acquire reuses it instead of opening one with the new writer.
    database.releaseConnection(database.acquireConnection(false));
    LineRecorder other;
    database.setLogWriter(&other);

    Connection* connection = database.acquireConnection(false);
    EXPECT_FALSE(connection->exec("SELECT * FROM missing"));
    database.releaseConnection(connection);
    EXPECT_TRUE(fixture.log.takeLines().empty());
    ASSERT_EQ(other.takeLines().size(), 1u);
    // The second recorder is destroyed before the fixture, whose destructor still uses the
    // database, so the writer must not point to it any longer.
    database.setLogWriter(&fixture.log);
}

TEST(SqliteDatabase, ABeginningTransactionHoldsOffOtherAcquires)
{
    // Tells from another thread whether someone holds the pool lock.
    struct PoolProbe : Database
    {
        using Database::Database;
        // Tries the lock without waiting. A success means that nobody else held it, and it is
        // given back at once so the probe does not hold up an acquire.
        bool poolLockHeld()
        {
            if (!poolLock.trylock()) return true;
            poolLock.unlock();
            return false;
        }
    };
    TemporaryFolder folder;
    FNPath* path = FNPath::newFromUtf8(folder / "media.db");
    auto* database = new PoolProbe(*path);
    path->release();
    sqlite3* foreign = nullptr;
    // No connection has been acquired yet, so this handle has to create the file before it can
    // lock it.
    ASSERT_EQ(sqlite3_open_v2((folder / "media.db").c_str(), &foreign,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(foreign, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::atomic<Connection*> writer{nullptr};
    std::atomic<Connection*> other{nullptr};
    std::thread beginning([&] { writer = database->acquireTransaction(false); });
    // Fixes the order: if the second thread started before the first held the pool lock, it could
    // get its connection without waiting.
    EXPECT_TRUE(eventually([&] { return database->poolLockHeld(); }));
    std::thread acquiring([&] { other = database->acquireConnection(false); });
    // Both wait: the first on the file, the second on the pool lock the first holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(writer.load(), nullptr);
    EXPECT_EQ(other.load(), nullptr);

    // Frees the file, which lets the first thread begin its transaction and leave the pool lock to
    // the second.
    sqlite3_exec(foreign, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(foreign);
    beginning.join();
    acquiring.join();
    ASSERT_TRUE(writer.load() && other.load());
    EXPECT_TRUE(writer.load()->isInTransaction());
    EXPECT_TRUE(writer.load()->commit());
    database->releaseConnection(writer.load());
    database->releaseConnection(other.load());
    database->lock();
    database->unlock();
    database->release();
}

TEST(SqliteDatabase, ConcurrentWriteTransactionsAllLand)
{
    SqliteFixture fixture;
    Database& database = *fixture.database;
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&database]
            {
                for (int i = 0; i < kRowsEach; ++i)
                {
                    // Begins the write as part of the acquire, so threads queue up here and not at
                    // the INSERT.
                    Connection* connection = database.acquireTransaction(false);
                    // In a thread's function a failed ASSERT leaves only that function, so the
                    // other threads carry on and the row count below falls short.
                    ASSERT_TRUE(connection);
                    EXPECT_TRUE(connection->exec("INSERT INTO t VALUES (1, 'x')"));
                    EXPECT_TRUE(connection->commit());
                    database.releaseConnection(connection);
                }
            });
    for (auto& thread : threads)
        thread.join();
    // 4 threads with 25 rows each make 100. A lost or rolled back transaction would show as a
    // smaller number.
    EXPECT_EQ(fixture.rowCount(), kThreads * kRowsEach);
    // A thread holds one connection at a time, so no more than four are ever needed at once.
    EXPECT_LE(database.pooledCount(), kThreads);
}

} // namespace Quelmarsh::Sqlite::Testing
