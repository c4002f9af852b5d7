/*
 * Runs statements and transactions on one SQLite handle and pairs each transaction with the
 * cross-process lock files. A begin first waits for the file locks and then runs its BEGIN;
 * endTransaction gives the locks back after COMMIT or ROLLBACK. Generation checks turn stale
 * connections away, and the interrupted flag ends the waiting loops. The first storage failure is
 * kept until takeFailure collects it.
 */
#include "media/database/sqlite/sqliteconnection.h"

#include "base/fthread.h"
#include "base/timerclock.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/sqliteresult.h"

#include <sqlite3.h>

#include <string_view>
#include <utility>

namespace Quelmarsh::Sqlite
{

namespace
{
constexpr int32 kReadLockRetryMs = 20;
constexpr int32 kWriteLockRetryMs = 10;
constexpr int32 kWriteLockBackoffCapMs = 500;
} // namespace

Connection::Connection(Database* database, bool readOnly)
    : database(database), generation(database->getGeneration()), readOnly(readOnly),
      logWriter(database->getLogWriter())
{
    database->addRef();
}

Connection::~Connection()
{
    // Read first, as the file locks may go only after close has ended SQLite's transaction;
    // otherwise another process could get in while it is still open.
    const bool wasInTransaction = inTransaction;
    if (wasInTransaction) interrupt();
    // SQLite rolls an open transaction back when it closes.
    close();
    if (wasInTransaction) releaseFileLocks();
    directoryLock.reset();
    // Last, because this may be the final reference to the database.
    database->release();
}

uint64 Connection::now()
{
    return getSystemTimeMs();
}

void Connection::sleepBusy()
{
    sqlite3_sleep(10);
}

bool Connection::open(const FNPath& path)
{
    const std::string text = path.toUtf8String();
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int32 attempts = readOnly ? kReadOnlyOpenAttempts : 1;
    for (int32 attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0) Base::Thread::sleepMs(1);
        sqlite3* opened = nullptr;
        const int32 result = sqlite3_open_v2(text.c_str(), &opened, flags, nullptr);
        if (result == SQLITE_OK)
        {
            handle = opened;
            if (readOnly) exec("PRAGMA omit_readlock=ON;");
            return true;
        }
        logResult(opened, result, logWriter.get());
        noteFailure(result, sqlite3_errmsg(opened));
        // SQLite usually hands out a handle even when opening fails; it carries the error message
        // and must still be closed.
        sqlite3_close(opened);
    }
    return false;
}

void Connection::close()
{
    // The exchange empties the handle first, so a second close finds null and does nothing.
    sqlite3* closing = handle.exchange(nullptr);
    if (!closing) return;
    const int32 result = sqlite3_close(closing);
    if (result != SQLITE_OK) logResult(closing, result, logWriter.get());
}

bool Connection::isValid() const
{
    return generation == database->getGeneration();
}

int64 Connection::lastInsertRowId() const
{
    sqlite3* open = handle.load();
    return open ? sqlite3_last_insert_rowid(open) : 0;
}

bool Connection::exec(const char8* sql)
{
    sqlite3* open = handle.load();
    if (!isValid() || !open || !sql) return false;
    // Because of the retry, a busy file can hold this call until an interrupt, unless the
    // connection is time limited.
    const int32 result = retryWhileBusy([&] { return sqlite3_exec(open, sql, nullptr, nullptr, nullptr); });
    if (result == SQLITE_OK) return true;
    logResult(open, result, logWriter.get());
    noteResult(result);
    return false;
}

void Connection::noteFailure(int32 code, const char8* message)
{
    // The first failure wins, since later ones are often just its consequences.
    if (failure) return;
    failure.code = code;
    failure.message = message ? message : "";
}

void Connection::noteResult(int32 code)
{
    if (!isStorageFailure(code)) return;
    sqlite3* open = handle.load();
    noteFailure(code, open ? sqlite3_errmsg(open) : nullptr);
}

Failure Connection::takeFailure()
{
    return std::exchange(failure, Failure{});
}

bool Connection::begin(const char8* sql, bool forWriting)
{
    if (!isValid()) return false;
    // There is no nesting and no upgrade: a beginWrite inside a read transaction answers true and
    // leaves it a read transaction.
    if (inTransaction) return true;
    const bool locked = forWriting ? waitWriteLock() : waitReadLock();
    // An interrupt may arrive just as the lock is granted, so the flag is checked once more before
    // BEGIN.
    if (locked && !interrupted.load() && exec(sql)) inTransaction = true;
    // Also gives back a partial lock, such as a pending one whose exclusive lock never came.
    if (!inTransaction) releaseFileLocks();
    return inTransaction;
}

bool Connection::beginRead()
{
    return begin("BEGIN", false);
}

bool Connection::beginWrite()
{
    return begin("BEGIN IMMEDIATE", true);
}

bool Connection::beginExclusive()
{
    return begin("BEGIN EXCLUSIVE", true);
}

bool Connection::endTransaction(const char8* sql)
{
    if (!isValid()) return false;
    if (!inTransaction) return true;
    // A failure (a full disk, an I/O error) may have made SQLite roll the whole
    // transaction back already: then a COMMIT has nothing to store, and a ROLLBACK
    // nothing to do.
    sqlite3* current = handle.load();
    // Autocommit is on exactly when SQLite has no open transaction, so finding it on here means
    // the transaction is gone.
    const bool lost = current && sqlite3_get_autocommit(current);
    const bool done = lost ? std::string_view(sql) == "ROLLBACK" : exec(sql);
    inTransaction = false;
    // A failed COMMIT may leave SQLite's transaction open; a connection that believes
    // itself outside one must not go on holding its locks.
    sqlite3* open = handle.load();
    // Called directly rather than through exec, so this cleanup neither retries nor replaces the
    // COMMIT's result.
    if (!done && open && !sqlite3_get_autocommit(open))
        sqlite3_exec(open, "ROLLBACK", nullptr, nullptr, nullptr);
    releaseFileLocks();
    return done;
}

bool Connection::hasLostTransaction() const
{
    sqlite3* current = handle.load();
    return inTransaction && current && sqlite3_get_autocommit(current);
}

bool Connection::commit()
{
    return endTransaction("COMMIT");
}

bool Connection::rollback()
{
    return endTransaction("ROLLBACK");
}

void Connection::interrupt()
{
    // sqlite3_interrupt only reaches statements that are running; the flag stops the sleeping and
    // retrying loops, and stays set until clearInterrupted.
    interrupted = true;
    if (sqlite3* open = handle.load()) sqlite3_interrupt(open);
}

bool Connection::sleepUnlessInterrupted(int32 milliseconds)
{
    if (interrupted.load()) return false;
    Base::Thread::sleepMs(milliseconds);
    // Checked again after the sleep, so an interrupt during the pause ends the wait without
    // another try at the lock.
    return !interrupted.load();
}

bool Connection::waitReadLock()
{
    // Without a directory lock there is nothing to wait for. With one, only an interrupt ends the
    // wait early, as timeLimited is not consulted here.
    if (!directoryLock) return true;
    while (!directoryLock->tryReadLock())
        if (!sleepUnlessInterrupted(kReadLockRetryMs)) return false;
    return true;
}

bool Connection::waitWriteLock()
{
    if (!directoryLock || readOnly) return true;
    // The pending lock comes first and is kept while waiting for the exclusive one. If the wait is
    // broken off it is still held, and begin releases it.
    while (!directoryLock->tryPendingLock())
        if (!sleepUnlessInterrupted(kWriteLockRetryMs)) return false;
    int32 pause = kWriteLockRetryMs;
    while (!directoryLock->tryExclusiveLock())
    {
        if (!sleepUnlessInterrupted(pause)) return false;
        // The pause doubles while it is below 500 ms: 10, 20, 40, 80, 160, 320, then 640 from
        // there on.
        if (pause < kWriteLockBackoffCapMs) pause *= 2;
    }
    return true;
}

void Connection::releaseFileLocks()
{
    if (!directoryLock) return;
    directoryLock->releaseRead();
    // A read-only connection takes neither of the write locks, as waitWriteLock returns before
    // trying them.
    if (readOnly) return;
    directoryLock->releasePending();
    directoryLock->releaseExclusive();
}

} // namespace Quelmarsh::Sqlite
