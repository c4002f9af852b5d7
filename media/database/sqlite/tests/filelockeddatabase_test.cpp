/*
 * Exercises a database file shared through lock folders: its separate pools, begins that wait for
 * other holders, and the local copy for readers. SharedFile opens the database and closes it
 * again; tests borrow connections in between and hand them back before it goes. Rivals are played
 * by a second connection, a forked process or plain SQLite calls. A begin that has to wait runs on
 * its own thread while the test watches the lock folders and then lets the reader commit.
 */
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/sqlite/filelockeddatabase.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/sqlite/tests/sharedvolume_testsupport.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace Quelmarsh::Sqlite::Testing
{
namespace
{

using FS::Testing::ScopedEnvironment;
using Files = std::vector<std::string>;

// Runs the statement on a connection of its own, as another computer would.
void execOnFile(const std::string& file, const char* sql)
{
    // Plain SQLite calls bypass the pools and the lock folders, so the file changes without the
    // database object taking part.
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(handle);
}

// Counts the rows of t through a read-only handle, which cannot create a missing file. A failed
// open, prepare or step ends as -1, so it never passes for the 0 of an empty table.
int rowsSeenByFile(const std::string& file)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT count(*) FROM t", -1, &statement, nullptr);
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return count;
}

// A shared database file "varnhold3.db" with the table t, opened the way a server opens
// it, closed the way its owners close it.
class SharedFile
{
public:
    explicit SharedFile(const std::string& file) : file(file)
    {
        FNPath* path = FNPath::newFromUtf8(file);
        database = new FileLockedDatabase(*path);
        // The database has its own copy of the path, so this reference can go at once.
        path->release();
    }
    ~SharedFile()
    {
        // Pooled connections hold references on the database, so release alone would not destroy
        // it. The round of lock and unlock drops them first, which is why tests give their
        // connections back before this runs.
        database->lock();
        database->unlock();
        database->release();
    }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void createTable()
    {
        // The false asks for a write transaction, so the table and its single row appear together
        // at the commit. The connection then stays in the pool, where the first test counts it.
        Connection* connection = database->acquireTransaction(false);
        ASSERT_NE(connection, nullptr);
        connection->exec("CREATE TABLE t (a INTEGER)");
        connection->exec("INSERT INTO t VALUES (1)");
        connection->commit();
        database->releaseConnection(connection);
    }

    std::string file;
    FileLockedDatabase* database = nullptr;
};

class FileLockedDatabaseTest : public ::testing::Test
{
protected:
    Files filesIn(const char8* suffix) const { return lockFilesOf(file, suffix); }

    TemporaryFolder folder;
    const std::string file = folder / "varnhold3.db";
};

TEST_F(FileLockedDatabaseTest, ConnectionsOnTheSharedFileCarryLocksAndPoolByKind)
{
    SharedFile shared(file);
    shared.createTable();
    FileLockedDatabase* database = shared.database;
    EXPECT_TRUE(database->isFileLocked());
    EXPECT_EQ(database->pooledCount(), 1) << "the writer's connection";

    // The pool already holds the writer's connection, yet this reader is a new read-only one; the
    // counts below show the two kinds kept apart.
    Connection* reader = database->acquireTransaction(true);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->isReadOnly());
    auto* lock = dynamic_cast<DirectoryLock*>(reader->getDirectoryLock());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(filesIn(".read"), Files{lock->getReadFile()});
    EXPECT_EQ(bytesOfFile(lock->getReadFile()), database->getOwnerRecordBytes());
    EXPECT_TRUE(reader->commit());
    EXPECT_EQ(filesIn(".read"), Files{}) << "a commit drops the read file";
    database->releaseConnection(reader);
    EXPECT_EQ(database->readPoolCount(), 1);
    EXPECT_EQ(database->pooledCount(), 1);

    Connection* plain = database->acquireConnection(true);
    EXPECT_EQ(plain, reader) << "read-only connections come back from their own pool";
    database->releaseConnection(plain);

    Connection* writer = database->acquireConnection(false);
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(writer->isReadOnly());
    EXPECT_NE(writer->getDirectoryLock(), nullptr);
    // The pointer lock still refers to the reader's lock object, which lives on with the pooled
    // connection until the pools are dropped below.
    EXPECT_NE(dynamic_cast<DirectoryLock*>(writer->getDirectoryLock())->getLockName(), lock->getLockName())
        << "every connection has its own lock name";
    database->releaseConnection(writer);

    database->lock();
    database->unlock();
    EXPECT_EQ(database->readPoolCount(), 0);
    EXPECT_EQ(database->pooledCount(), 0);
}

// Two connections of one process see each other's files as foreign. The writer's
// begin holds the pool locks while it waits: the reader commits without them.
TEST_F(FileLockedDatabaseTest, AReadersFileKeepsAWriterOfTheSameProcessWaiting)
{
    SharedFile shared(file);
    shared.createTable();
    FileLockedDatabase* database = shared.database;
    Connection* reader = database->acquireTransaction(true);
    ASSERT_NE(reader, nullptr);

    // Atomic because the main thread looks at it while the other thread may be storing the result.
    std::atomic<Connection*> writer{nullptr};
    std::thread writing([&] { writer = database->acquireTransaction(false); });
    // The pending file shows that the writer has announced itself; checking earlier would make the
    // results below depend on thread timing.
    ASSERT_TRUE(eventually([&] { return filesIn(".pending").size() == 1; }));
    DirectoryLock newcomer(file, {});
    EXPECT_FALSE(newcomer.tryReadLock()) << "the pending writer stops new readers";
    EXPECT_EQ(writer.load(), nullptr);
    EXPECT_EQ(filesIn(".exclusive"), Files{});

    // The commit removes the read file and lets the waiting begin go on. Both connections go back
    // only after the join, when that begin no longer holds the pool locks.
    EXPECT_TRUE(reader->commit());
    writing.join();
    ASSERT_NE(writer.load(), nullptr);
    auto* lock = dynamic_cast<DirectoryLock*>(writer.load()->getDirectoryLock());
    EXPECT_EQ(filesIn(".exclusive"), Files{lock->getExclusiveFile()});
    EXPECT_EQ(filesIn(".read"), Files{});
    EXPECT_EQ(filesIn(".pending"), Files{});
    EXPECT_TRUE(writer.load()->exec("INSERT INTO t VALUES (2)"));
    EXPECT_TRUE(writer.load()->commit());
    EXPECT_EQ(lock->lockFiles(), Files{});
    database->releaseConnection(writer.load());
    database->releaseConnection(reader);
}

// The reader lives in a child process that opens its database after the fork.
TEST_F(FileLockedDatabaseTest, AReaderInAnotherProcessKeepsTheWriterWaiting)
{
    {
        // The inner block closes this database before the fork, since an SQLite connection must
        // not be carried into a child process.
        SharedFile setup(file);
        setup.createTable();
    }
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Stays 1 unless the child has reported, waited for the parent's byte and committed; a
        // failure at one link of the condition skips the rest.
        int status = 1;
        {
            // _exit runs no destructors, so this block has to end first for the database to be
            // closed.
            SharedFile other(file);
            Connection* reader = other.database->acquireTransaction(true);
            // A failed begin is reported as 'x', so the parent stops with a clear mismatch instead
            // of waiting for a reader that never comes.
            char signal = reader ? 'r' : 'x';
            if (::write(toParent[1], &signal, 1) == 1 && ::read(toChild[0], &signal, 1) == 1 && reader &&
                reader->commit())
                status = 0;
            other.database->releaseConnection(reader);
        }
        ::_exit(status);
    }
    char signal = 0;
    // Blocks until the child holds its read lock, so the writer below meets a reader already in
    // place.
    ASSERT_EQ(::read(toParent[0], &signal, 1), 1);
    ASSERT_EQ(signal, 'r');
    ASSERT_EQ(filesIn(".read").size(), 1u);

    SharedFile shared(file);
    std::atomic<Connection*> writer{nullptr};
    std::thread writing([&] { writer = shared.database->acquireTransaction(false); });
    ASSERT_TRUE(eventually([&] { return filesIn(".pending").size() == 1; }));
    EXPECT_FALSE(DirectoryLock(file, {}).tryReadLock());
    EXPECT_EQ(writer.load(), nullptr);

    // The byte's arrival is the sign to commit; the child does not look at its value.
    signal = 'c';
    ASSERT_EQ(::write(toChild[1], &signal, 1), 1);
    writing.join();
    ASSERT_NE(writer.load(), nullptr);
    EXPECT_EQ(filesIn(".read"), Files{});
    EXPECT_EQ(filesIn(".exclusive").size(), 1u);
    EXPECT_TRUE(writer.load()->commit());
    shared.database->releaseConnection(writer.load());
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int descriptor : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(descriptor);
}

int32 rowsSeenBy(Connection* connection)
{
    // A plain Statement begins and commits nothing, so it can run inside a reader's open
    // transaction.
    Statement count(connection, "SELECT count(*) FROM t");
    return count.step() ? count.getInt(0) : -1;
}

void setModificationTime(const std::string& file, timespec when)
{
    // The first entry is the access time, which UTIME_OMIT leaves as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

timespec modificationTimeOf(const std::string& file)
{
    struct stat status = {};
    ::stat(file.c_str(), &status);
    return status.st_mtim;
}

TEST_F(FileLockedDatabaseTest, ReadersUseTheLocalCopyWhileTheSharedFileKeepsItsDates)
{
    // Home and data folders are redirected before the database is made, so the copy lands in the
    // temporary folder and not among the user's own files.
    ScopedEnvironment home("HOME", folder / "home");
    ScopedEnvironment data("XDG_DATA_HOME", folder / "data");
    SystemFolders::forgetForTests();
    const std::string cache =
        folder / ("data/" + std::string(Sqlite::utf8Copy(SystemFolders::makerFolderName()).text8()) +
                  "/VarnholdCache");
    // Declared outside the block so that the path can still be checked once the database is gone.
    std::string copy;
    {
        SharedFile shared(file);
        shared.createTable();
        FileLockedDatabase* database = shared.database;
        EXPECT_FALSE(database->useLocalCopy()) << "no cache folder, no copy";
        EXPECT_FALSE(std::filesystem::exists(cache)) << "the cache folder is never made here";

        std::filesystem::create_directories(cache);
        ASSERT_TRUE(database->useLocalCopy());
        copy = database->getLocalCopyPath();
        EXPECT_EQ(std::filesystem::path(copy).parent_path(), cache);
        EXPECT_EQ(std::filesystem::path(copy).filename().string().size(), 32u);
        EXPECT_EQ(std::filesystem::status(copy).permissions(), std::filesystem::perms(0600));

        // Another computer adds a row without changing the file's dates (to the second).
        const timespec copied = modificationTimeOf(file);
        // The shared file now has two rows and the copy one. With the old date put back the copy
        // still counts as current, so a count of 1 proves that the reader was served from the
        // copy.
        execOnFile(file, "INSERT INTO t VALUES (2)");
        setModificationTime(file, copied);
        Connection* reader = database->acquireConnection(true);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->isOnLocalCopy());
        EXPECT_EQ(reader->getDirectoryLock(), nullptr) << "the copy is nobody else's";
        EXPECT_EQ(rowsSeenBy(reader), 1);
        database->releaseConnection(reader);
        EXPECT_EQ(database->copyPoolCount(), 1);

        // A whole second more is a difference even when fractions are ignored. The next reader
        // therefore goes to the shared file, sees both rows and returns to the read pool, not the
        // copy's.
        setModificationTime(file, {copied.tv_sec + 1, 0});
        EXPECT_FALSE(database->isLocalCopyCurrent());
        reader = database->acquireTransaction(true);
        ASSERT_NE(reader, nullptr);
        EXPECT_FALSE(reader->isOnLocalCopy());
        EXPECT_EQ(rowsSeenBy(reader), 2);
        reader->commit();
        database->releaseConnection(reader);
        EXPECT_EQ(database->readPoolCount(), 1);
        EXPECT_EQ(rowsSeenByFile(copy), 1) << "the copy is never refreshed";
    }
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy goes with the database object";
}

// Other computers' users open the shared file: it keeps the mode SQLite gives it.
TEST_F(FileLockedDatabaseTest, TheSharedFileStaysOpenToTheUsersOfTheVolume)
{
    // SQLite creates files with 0644 by default and this mask takes nothing from that, so a file
    // narrowed to its owner would show up as 0600.
    const FS::Testing::ScopedUmask permissive(022);
    SharedFile shared(file);
    shared.createTable();
    EXPECT_EQ(FS::Testing::modeOf(file), 0644u);
}

} // namespace
} // namespace Quelmarsh::Sqlite::Testing
