#include "media/database/sqlite/sqlitedatabase.h"

#include "media/database/sqlite/ownerfile.h"
#include "media/database/sqlite/sqliteconnection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <utility>

namespace Quelmarsh::Sqlite
{

using Base::Thread::FGuard;

Database::Database(const FNPath& path) : path(path)
{
    pool.setOwnership(CmContainer::kOwned);
}

Database::~Database()
{
    FGuard guard(poolLock);
    pool.removeAll();
    logWriter = nullptr;
}

IPtr<ILogWriter> Database::getLogWriter()
{
    FGuard guard(poolLock);
    return logWriter;
}

int32 Database::pooledCount()
{
    FGuard guard(poolLock);
    return pool.getCount();
}

Connection* Database::openConnection(bool readOnly)
{
    auto opened = [this, readOnly]() -> Connection*
    {
        auto* connection = new Connection(this, readOnly);
        if (connection->open(path)) return connection;
        keepFailureOf(connection);
        connection->release();
        return nullptr;
    };
    // A shared file keeps the modes its other users need.
    if (isFileLocked()) return opened();
    // A local file is the user's own: made owner-only before SQLite opens it, and
    // taken away again when SQLite cannot open it. The pool lock keeps the other
    // connections of this database from opening it meanwhile.
    FGuard guard(poolLock);
    const std::string file = path.toUtf8String();
    const bool made = keepDatabaseFileToOwner(file);
    Connection* connection = opened();
    if (!connection && made) ::unlink(file.c_str());
    return connection;
}

Connection* Database::acquireConnection(bool)
{
    {
        FGuard guard(poolLock);
        if (auto* pooled = static_cast<Connection*>(pool.removeFirst())) return pooled;
    }
    return openConnection(false);
}

Connection* Database::acquireTransaction(bool readOnly)
{
    FGuard guard(poolLock);
    auto* connection = static_cast<Connection*>(pool.removeFirst());
    if (!connection) connection = openConnection(false);
    if (!connection) return nullptr;
    if (readOnly ? connection->beginRead() : connection->beginWrite()) return connection;
    keepFailureOf(connection);
    connection->release();
    return nullptr;
}

void Database::keepFailureOf(Connection* connection)
{
    Failure failure = connection->takeFailure();
    if (!failure) return;
    std::lock_guard guard(failureLock);
    lastFailure = std::move(failure);
}

Failure Database::takeLastFailure()
{
    std::lock_guard guard(failureLock);
    return std::exchange(lastFailure, Failure{});
}

void Database::endOpenTransaction(Connection* connection)
{
    if (!connection->isInTransaction()) return;
    connection->interrupt();
    if (connection->isValid() && connection->isInTransaction()) connection->rollback();
}

void Database::releaseConnection(Connection* connection)
{
    if (!connection) return;
    endOpenTransaction(connection);
    // What failed on it is its user's news, not the next one's.
    keepFailureOf(connection);
    // A connection that SQLite still sees inside a transaction would hand its locks to
    // the next user: it is closed instead of pooled.
    sqlite3* handle = connection->getHandle();
    const bool clean = handle && sqlite3_get_autocommit(handle);
    {
        FGuard guard(poolLock);
        if (connection->isValid() && clean)
        {
            connection->clearInterrupted();
            pool.addLast(connection);
            return;
        }
    }
    // Outside the lock: the last stale connection may hold the last reference to
    // this database.
    connection->release();
}

void Database::lock()
{
    poolLock.lock();
}

void Database::unlock()
{
    invalidateConnections();
    poolLock.unlock();
}

void Database::invalidateConnections()
{
    pool.removeAll();
    ++generation;
}

void Database::setLogWriter(ILogWriter* writer)
{
    FGuard guard(poolLock);
    for (const auto* node = pool.getHead(); node; node = node->next)
        static_cast<Connection*>(node->element)->setLogWriter(writer);
    logWriter = writer;
}

} // namespace Quelmarsh::Sqlite
