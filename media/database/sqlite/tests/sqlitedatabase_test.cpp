#include "media/database/sqlite/tests/sqlite_testsupport.h"

#include <gtest/gtest.h>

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
    database.releaseConnection(a);
    database.releaseConnection(b);
    EXPECT_EQ(database.pooledCount(), 2);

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
    EXPECT_FALSE(sqlite3_get_autocommit(lent->getHandle())) << "no COMMIT may run on a stale connection";
    EXPECT_FALSE(lent->exec("SELECT 1"));
    EXPECT_FALSE(lent->beginRead());

    lent->addRef();
    database.releaseConnection(lent);
    EXPECT_EQ(lent->getRefCount(), 1) << "the pool must not keep a stale connection";
    EXPECT_EQ(database.pooledCount(), 0);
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
    FNPath* path = FNPath::newFromUtf8(folder / "missing/media.db");
    auto* database = new Database(*path);
    path->release();
    database->setLogWriter(&log);

    EXPECT_EQ(database->acquireConnection(false), nullptr);
    EXPECT_EQ(database->acquireTransaction(false), nullptr);
    const auto lines = log.takeTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("SQLITE_CANTOPEN: \"", 0), 0u) << lines[0];
    database->release();
}

TEST(SqliteDatabase, NewWriterReachesPooledConnections)
{
    SqliteFixture fixture;
    Database& database = *fixture.database;
    database.releaseConnection(database.acquireConnection(false));
    LineRecorder other;
    database.setLogWriter(&other);

    Connection* connection = database.acquireConnection(false);
    EXPECT_FALSE(connection->exec("SELECT * FROM missing"));
    database.releaseConnection(connection);
    EXPECT_TRUE(fixture.log.takeLines().empty());
    ASSERT_EQ(other.takeLines().size(), 1u);
    database.setLogWriter(&fixture.log);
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
                    Connection* connection = database.acquireTransaction(false);
                    ASSERT_TRUE(connection);
                    EXPECT_TRUE(connection->exec("INSERT INTO t VALUES (1, 'x')"));
                    EXPECT_TRUE(connection->commit());
                    database.releaseConnection(connection);
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(fixture.rowCount(), kThreads * kRowsEach);
    EXPECT_LE(database.pooledCount(), kThreads);
}

} // namespace Quelmarsh::Sqlite::Testing
