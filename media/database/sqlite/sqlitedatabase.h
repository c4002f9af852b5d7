#pragma once

#include "base/flock.h"
#include "base/iptr.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmobject.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/ilogwriter.h"
#include "media/database/sqlite/sqliteresult.h"

#include <atomic>
#include <mutex>

namespace Quelmarsh::Sqlite
{

class Connection;

// One SQLite database file and its pool of idle connections. Connections are opened
// on demand, lent to one caller at a time, and reused first released, first lent.
// lock then unlock drops the pool and makes every connection still lent out stale,
// which is how an owner closes the database: the pooled connections hold it alive.
//
// The virtual operations are the seams of databases on shared storage, which keep
// separate pools and lock folders. Nothing throws.
class Database : public CmObject
{
public:
    QM_DECLARE_CLASS(Database, CmObject)

    // Copies the path; nothing is opened yet.
    explicit Database(const FNPath& path);
    ~Database() override;

    Database* clone() const override { return nullptr; }

    // The head of the pool, or a new connection opened read-write (whatever readOnly
    // asks); null when opening fails. The caller gives it back with releaseConnection.
    virtual Connection* acquireConnection(bool readOnly);
    // Null is ignored. A connection inside a transaction is interrupted and rolled
    // back first. A current connection goes back into the pool, a stale one is
    // released.
    virtual void releaseConnection(Connection* connection);
    virtual bool isFileLocked() { return false; }
    virtual void lock();
    // Invalidates every connection, then unlocks.
    virtual void unlock();
    virtual void setLogWriter(ILogWriter* writer);
    // A connection with an open transaction (BEGIN for readOnly, BEGIN IMMEDIATE
    // otherwise), holding the pool lock through opening and beginning, so begins on
    // one database are serialised inside the process; null when either fails.
    virtual Connection* acquireTransaction(bool readOnly);
    // Drops the pool and makes every connection stale. Takes no lock of its own.
    virtual void invalidateConnections();

    const FNPath& getPath() const { return path; }
    int32 getGeneration() const { return generation.load(); }
    // The writer with a reference for the caller's holder.
    IPtr<ILogWriter> getLogWriter();
    // Idle connections, for the tests and the pool's owners.
    int32 pooledCount();
    // The latest failure of an open or a begin that this database refused, or of a
    // connection given back with one kept (Connection::takeFailure); none afterwards.
    Failure takeLastFailure();

protected:
    // A new connection of this database, opened, or null. Unless the database is file
    // locked (shared), its file is first made or kept owner-only (ownerfile.h), under
    // the pool lock.
    Connection* openConnection(bool readOnly);
    // Interrupts and rolls back a lent-out connection's open transaction.
    static void endOpenTransaction(Connection* connection);
    // Keeps the connection's kept failure as the latest one, if it has one.
    void keepFailureOf(Connection* connection);

    FNPath path;
    Base::Thread::FLock poolLock;
    CmLinkedList pool;
    std::atomic<int32> generation{0};
    IPtr<ILogWriter> logWriter;
    std::mutex failureLock;
    Failure lastFailure; // under failureLock
};

} // namespace Quelmarsh::Sqlite
