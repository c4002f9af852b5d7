/*
 * Drives single connections into refused locks, interrupts and a closed database, and checks what
 * they answer and leave behind. Contention comes from two helpers: one holds SQLite's own file
 * lock through a raw handle, the other plays the cross-process lock with a scripted number of
 * refusals. Where a call has to block, it runs in a second thread while the main thread frees the
 * lock or interrupts, then joins before it reads the plain result variables. Pooled connections go
 * back before the fixture closes the database, and connections made with new are released by the
 * test itself.
 */
#include "media/database/sqlite/tests/sqlite_testsupport.h"

#include "base/timerclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Sqlite::Testing
{

namespace
{

// Holds the file locked the way another process would: an exclusive transaction on a
// connection of its own.
class ForeignLock
{
public:
    explicit ForeignLock(SqliteFixture& fixture) : handle(fixture.rawConnection())
    {
        // EXCLUSIVE takes the file lock at once instead of at the first write. The raw handle has
        // no busy timeout, so a file already in use makes this fail right away, which is why tests
        // assert locked before they go on.
        locked = sqlite3_exec(handle, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ForeignLock()
    {
        release();
        sqlite3_close(handle);
    }
    // May run twice, once early from a test and again from the destructor. The second ROLLBACK
    // finds no transaction and fails, and that result is ignored.
    void release() { sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr); }

    sqlite3* handle;
    bool locked = false;
};

// A cross-process lock that records its calls and grants what the test allows.
class ScriptedLock : public CrossProcessLock
{
public:
    bool tryReadLock() override { return attempt("read", grantRead); }
    bool tryPendingLock() override { return attempt("pending", grantPending); }
    bool tryExclusiveLock() override { return attempt("exclusive", grantExclusive); }
    void releaseRead() override { note("-read"); }
    void releasePending() override { note("-pending"); }
    void releaseExclusive() override { note("-exclusive"); }

    // Hands out a copy made under the mutex, because a test may poll it while a waiting thread is
    // still adding calls.
    std::vector<std::string> calls()
    {
        std::lock_guard lock(mutex);
        return log;
    }

    // Grants after that many refusals; negative refuses for ever.
    std::atomic<int> grantRead{0}, grantPending{0}, grantExclusive{0};

private:
    // Notes the call before deciding, so refused tries show up in the log too. With a count of 2
    // the answers are refuse (2 to 1), refuse (1 to 0), grant, and then grant from there on. A
    // count of -1 is never changed and refuses each time.
    bool attempt(const char* what, std::atomic<int>& refusalsLeft)
    {
        note(what);
        if (refusalsLeft == 0) return true;
        if (refusalsLeft > 0) --refusalsLeft;
        return false;
    }
    void note(const char* what)
    {
        std::lock_guard lock(mutex);
        log.emplace_back(what);
    }

    std::mutex mutex;
    std::vector<std::string> log;
};

} // namespace

TEST(SqliteConnection, ReadOnlyOpenOfAMissingFileRetriesThenFails)
{
    SqliteFixture fixture;
    const std::string missing = fixture.folder / "missing.db";
    FNPath* path = FNPath::newFromUtf8(missing);
    // Drops what the fixture's setup logged, so the count below covers the open alone.
    fixture.log.takeLines();

    auto* reader = new Connection(fixture.database, true);
    const uint64 start = getSystemTimeMs();
    EXPECT_FALSE(reader->open(*path));
    EXPECT_GE(getSystemTimeMs() - start, 1000u - 50u) << "1000 attempts about 1 ms apart";
    EXPECT_EQ(reader->getHandle(), nullptr);
    const auto lines = fixture.log.takeTexts();
    ASSERT_EQ(lines.size(), 1000u);
    // rfind with position 0 only matches at the start, so this is a prefix check.
    EXPECT_EQ(lines.back().rfind("SQLITE_CANTOPEN: \"", 0), 0u) << lines.back();
    EXPECT_FALSE(std::filesystem::exists(missing));
    reader->release();

    // The same path opens and creates the file when read-write is asked for, which shows that the
    // failure above came from the read-only mode and not from the path.
    auto* writer = new Connection(fixture.database, false);
    EXPECT_TRUE(writer->open(*path));
    EXPECT_TRUE(std::filesystem::exists(missing));
    writer->release();
    path->release();
}

TEST(SqliteConnection, TimeLimitedStepGivesUpOnALockedFile)
{
    SqliteFixture fixture;
    Connection* connection = fixture.database->acquireConnection(false);
    {
        // Prepared before the file is locked, so the wait measured below is that of step() alone.
        Statement select(connection, "SELECT count(*) FROM t");
        ASSERT_TRUE(select.isStmtValid());
        ForeignLock foreign(fixture);
        ASSERT_TRUE(foreign.locked);

        connection->setTimeLimited(true);
        const uint64 start = getSystemTimeMs();
        EXPECT_FALSE(select.step());
        const uint64 waited = getSystemTimeMs() - start;
        EXPECT_EQ(select.getLastResult(), SQLITE_BUSY);
        EXPECT_GE(waited, Connection::kBusyTimeLimitMs);
        // The upper bound catches a limit that is ignored or started anew with each retry.
        EXPECT_LT(waited, 3 * Connection::kBusyTimeLimitMs);
        connection->setTimeLimited(false);
    }
    fixture.database->releaseConnection(connection);
}

TEST(SqliteConnection, UnlimitedStepWaitsUntilTheLockGoes)
{
    SqliteFixture fixture;
    Connection* connection = fixture.database->acquireConnection(false);
    // Has to come before the foreign lock. The 7 is what the blocked SELECT must deliver once the
    // lock is gone.
    ASSERT_TRUE(connection->exec("INSERT INTO t VALUES (7, 'x')"));
    ForeignLock foreign(fixture);
    ASSERT_TRUE(foreign.locked);

    std::atomic<bool> done{false};
    // Plain variables are enough here: the thread writes them, and they are read only after
    // join().
    bool gotRow = false;
    int stepped = 0;
    std::thread reader(
        [&]
        {
            Statement select(connection, "SELECT a FROM t");
            gotRow = select.step();
            stepped = select.getInt(0);
            done = true;
        });
    // A correct wait never ends while the lock is held, so this cannot pass by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());
    foreign.release();
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    reader.join();
    EXPECT_TRUE(gotRow);
    EXPECT_EQ(stepped, 7);
    fixture.database->releaseConnection(connection);
}

TEST(SqliteConnection, InterruptEndsABusyWait)
{
    SqliteFixture fixture;
    Connection* connection = fixture.database->acquireConnection(false);
    ForeignLock foreign(fixture);
    ASSERT_TRUE(foreign.locked);

    std::atomic<bool> done{false};
    // Starts as true, so the check for false proves that the step really came back empty-handed.
    bool gotRow = true;
    std::thread writer(
        [&]
        {
            Statement insert(connection, "INSERT INTO t VALUES (1, 'x')");
            gotRow = insert.step();
            done = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    connection->interrupt();
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    writer.join();
    EXPECT_FALSE(gotRow);
    // The lock must go before rowCount(), whose own connection would be refused and make it answer
    // -1.
    foreign.release();
    fixture.database->releaseConnection(connection);
    EXPECT_EQ(fixture.rowCount(), 0);
}

TEST(SqliteConnection, FailedCommitLeavesNoTransactionBehind)
{
    SqliteFixture fixture;
    Connection* connection = fixture.database->acquireTransaction(false);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->exec("INSERT INTO t VALUES (1, 'x')"));
    // A reader in the middle of a transaction keeps the COMMIT from its exclusive lock;
    // the interrupt ends the busy wait at the first refusal.
    sqlite3* reader = fixture.rawConnection();
    // The SELECT runs to its end, but the open transaction keeps its shared lock until the
    // reader's COMMIT below.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Set before commit() is called, so the wait can be cut short without a second thread.
    connection->interrupt();

    EXPECT_FALSE(connection->commit()) << "a COMMIT that did not land is no success";
    EXPECT_FALSE(connection->isInTransaction());
    // isInTransaction() is the connection's own record, while autocommit is SQLite's. Both have to
    // say that the transaction is over, or the next user of the connection would inherit it.
    EXPECT_TRUE(sqlite3_get_autocommit(connection->getHandle())) << "SQLite must not keep the transaction";
    EXPECT_FALSE(fixture.log.takeLines().empty()) << "the failed COMMIT is logged";
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    fixture.database->releaseConnection(connection);
    EXPECT_EQ(fixture.rowCount(), 0);
}

TEST(SqliteConnection, StaleConnectionStillPreparesAndSteps)
{
    SqliteFixture fixture;
    Connection* connection = fixture.database->acquireConnection(false);
    ASSERT_TRUE(connection->exec("INSERT INTO t VALUES (3, 'x')"));
    // Closing the database while the connection is lent out makes it stale, though its handle
    // stays open.
    fixture.database->lock();
    fixture.database->unlock();

    EXPECT_FALSE(connection->exec("INSERT INTO t VALUES (4, 'y')"));
    EXPECT_FALSE(connection->beginRead());
    EXPECT_FALSE(connection->beginWrite());
    EXPECT_FALSE(connection->beginExclusive());
    EXPECT_FALSE(connection->rollback());
    {
        // Unlike exec() and the begin calls, a statement does not refuse a stale connection, so a
        // reader can still get its rows.
        Statement select(connection, "SELECT a FROM t");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.getInt(0), 3);
    }
    fixture.database->releaseConnection(connection);
}

TEST(SqliteConnection, BeginsWaitForTheCrossProcessLock)
{
    SqliteFixture fixture;
    auto* connection = new Connection(fixture.database, false);
    ASSERT_TRUE(connection->open(fixture.database->getPath()));
    auto owned = std::make_unique<ScriptedLock>();
    // Taken before ownership moves to the connection, so the script can still be changed. It must
    // not be used after the connection is released.
    ScriptedLock& lock = *owned;
    connection->setDirectoryLock(std::move(owned));

    // One refusal makes two pending tries, and two refusals make three exclusive ones. The commit
    // then gives back all three kinds, read included, although no read lock was asked for: eight
    // entries in all.
    lock.grantPending = 1;
    lock.grantExclusive = 2;
    ASSERT_TRUE(connection->beginWrite());
    EXPECT_TRUE(connection->commit());
    EXPECT_EQ(lock.calls(), (std::vector<std::string>{"pending", "pending", "exclusive", "exclusive",
                                                      "exclusive", "-read", "-pending", "-exclusive"}));

    // A lock that never comes: the wait ends with the interrupt, and what was taken
    // is given back.
    lock.grantRead = -1;
    std::atomic<bool> began{true};
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            began = connection->beginRead();
            done = true;
        });
    // Eight entries are left from the write above, so more than nine means at least two read
    // tries: the begin is retrying and has not given up.
    EXPECT_TRUE(eventually([&] { return lock.calls().size() > 9; }));
    connection->interrupt();
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    reader.join();
    EXPECT_FALSE(began.load());
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_EQ(lock.calls().back(), "-exclusive");
    connection->release();
}

} // namespace Quelmarsh::Sqlite::Testing
