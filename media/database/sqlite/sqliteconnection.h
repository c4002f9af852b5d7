#pragma once

#include "base/iptr.h"
#include "cm/cmobject.h"
#include "framework/services/ilogwriter.h"
#include "media/database/sqlite/crossprocesslock.h"
#include "media/database/sqlite/sqliteresult.h"

#include <atomic>
#include <memory>

struct sqlite3;

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::Sqlite
{

class Database;

// One open SQLite connection of a database: plain statements, the transaction
// statements, and waiting whenever SQLite reports the file busy or locked (the busy
// rule of retryWhileBusy). Made by its database, which it keeps alive; lent to one
// thread at a time. Only interrupt may come from another thread.
//
// A connection is current while its generation equals its database's; a stale one
// refuses exec, every begin, commit and rollback, but still prepares and steps.
// Nothing throws: failures answer false and are logged through the connection's
// log writer.
class Connection : public CmObject
{
public:
    QM_DECLARE_CLASS(Connection, CmObject)

    // Busy retries with timeLimited end after this long.
    static constexpr uint64 kBusyTimeLimitMs = 10000;
    // Read-only opens are tried this often, 1 ms apart.
    static constexpr int32 kReadOnlyOpenAttempts = 1000;

    // Holds a reference on the database and takes its generation and log writer.
    Connection(Database* database, bool readOnly);
    ~Connection() override;

    Connection* clone() const override { return nullptr; }

    // Opens the file: read-only when readOnly (tried kReadOnlyOpenAttempts times),
    // else read-write, creating a missing file (tried once). Every failed attempt is
    // logged. False leaves the connection without handle.
    bool open(const FNPath& path);
    bool exec(const char8* sql);
    // BEGIN, BEGIN IMMEDIATE, BEGIN EXCLUSIVE after the cross-process lock (when the
    // connection has one). True at once inside an open transaction; false when stale,
    // interrupted or the statement fails, the lock files then given back.
    bool beginRead();
    bool beginWrite();
    bool beginExclusive();
    // COMMIT / ROLLBACK when in a transaction. Afterwards the connection is out of its
    // transaction whatever the outcome; a COMMIT that fails rolls back, so SQLite holds
    // no transaction either. A transaction SQLite already rolled back by itself (after
    // a failure) fails to commit and rolls back without a statement. True when the statement ran, or there
    // was no transaction; false when it failed or the connection is stale.
    bool commit();
    bool rollback();
    // From any thread: abandons busy and lock waits and interrupts the running statement.
    void interrupt();
    bool waitReadLock();
    bool waitWriteLock();
    void releaseFileLocks();
    void close();
    bool isValid() const;
    int64 lastInsertRowId() const;

    // The first storage failure (isStorageFailure) of a native call on this connection
    // since the last take, with SQLite's message; a failed open counts whatever its
    // code. The statements of the connection report theirs here too, so whoever
    // holds the connection learns that a write was not stored.
    Failure takeFailure();
    // Keeps the code when it is a storage failure and none is kept yet; the message is
    // the handle's, read at once.
    void noteResult(int32 code);

    // Runs a native call until it answers something other than SQLITE_BUSY or
    // SQLITE_LOCKED: without timeLimited it sleeps 10 ms between attempts for as long
    // as it takes; with it, it retries at once until kBusyTimeLimitMs have passed. An
    // interrupt ends the wait. Answers the last result.
    template <class NativeCall>
    int32 retryWhileBusy(NativeCall call);

    sqlite3* getHandle() const { return handle.load(); }
    Database* getDatabase() const { return database; }
    ILogWriter* getLogWriter() const { return logWriter.get(); }
    void setLogWriter(ILogWriter* writer) { logWriter = writer; }
    int32 getGeneration() const { return generation; }
    bool isReadOnly() const { return readOnly; }
    bool isInTransaction() const { return inTransaction; }
    // In a transaction begun here that SQLite has rolled back by itself.
    bool hasLostTransaction() const;
    bool isInterrupted() const { return interrupted.load(); }
    void clearInterrupted() { interrupted = false; }
    bool isTimeLimited() const { return timeLimited; }
    void setTimeLimited(bool limited) { timeLimited = limited; }
    bool isOnLocalCopy() const { return onLocalCopy; }
    void setOnLocalCopy(bool onCopy) { onLocalCopy = onCopy; }
    CrossProcessLock* getDirectoryLock() const { return directoryLock.get(); }
    void setDirectoryLock(std::unique_ptr<CrossProcessLock> lock) { directoryLock = std::move(lock); }

private:
    bool begin(const char8* sql, bool forWriting);
    void noteFailure(int32 code, const char8* message);
    bool endTransaction(const char8* sql);
    bool sleepUnlessInterrupted(int32 milliseconds);
    static uint64 now();
    static void sleepBusy();

    std::atomic<bool> interrupted{false};
    bool timeLimited = false;
    bool onLocalCopy = false;
    std::atomic<sqlite3*> handle{nullptr};
    Database* database;
    bool inTransaction = false;
    int32 generation;
    bool readOnly;
    std::unique_ptr<CrossProcessLock> directoryLock;
    IPtr<ILogWriter> logWriter;
    Failure failure; // the first since the last take
};

template <class NativeCall>
int32 Connection::retryWhileBusy(NativeCall call)
{
    constexpr int32 kBusy = 5;
    constexpr int32 kLocked = 6;
    const bool limited = timeLimited;
    const uint64 deadline = limited ? now() + kBusyTimeLimitMs : 0;
    for (;;)
    {
        const int32 result = call();
        if (result != kBusy && result != kLocked) return result;
        if (interrupted.load()) return result;
        if (limited)
        {
            if (now() > deadline) return result;
        }
        else
        {
            sleepBusy();
        }
    }
}

} // namespace Quelmarsh::Sqlite
