/*
 * Hands out connections to a shared database file from three pools: read-write, read-only, and
 * read-only on a local copy. Connections on the shared file carry a DirectoryLock; those on the
 * copy have none. A borrowed connection leaves its pool and comes back through releaseConnection,
 * which pools a read-only one again only when it is valid and has no open transaction. unlock
 * empties the pools, so later borrowers start with newly opened connections.
 */
#include "media/database/sqlite/filelockeddatabase.h"

#include "media/database/sqlite/directorylock.h"
#include "media/database/sqlite/sqliteconnection.h"

#include <sqlite3.h>

namespace Quelmarsh::Sqlite
{

using Base::Thread::FGuard;

FileLockedDatabase::Waits& FileLockedDatabase::waits()
{
    static Waits values;
    return values;
}

FileLockedDatabase::FileLockedDatabase(const FNPath& path)
    : Database(path), userInformation(owned(new UserInformation))
{
    readPool.setOwnership(CmContainer::kOwned);
    copyPool.setOwnership(CmContainer::kOwned);
    userInformation->collectLocal();
    ownerRecordBytes = userInformation->writeXml();
}

FileLockedDatabase::~FileLockedDatabase()
{
    {
        FGuard guard(readPoolLock);
        readPool.removeAll();
    }
    {
        FGuard guard(copyPoolLock);
        copyPool.removeAll();
    }
    userInformation = nullptr;
    // Comes after the pools are emptied, so that no idle connection still has the copy open.
    if (!localCopyPath.empty()) DirectoryLock::removeFile(localCopyPath);
}

int32 FileLockedDatabase::readPoolCount()
{
    FGuard guard(readPoolLock);
    return readPool.getCount();
}

int32 FileLockedDatabase::copyPoolCount()
{
    FGuard guard(copyPoolLock);
    return copyPool.getCount();
}

void FileLockedDatabase::giveDirectoryLock(Connection* connection)
{
    connection->setDirectoryLock(std::make_unique<DirectoryLock>(path.toUtf8String(), ownerRecordBytes));
}

Connection* FileLockedDatabase::openOn(bool readOnly, bool onLocalCopy)
{
    auto* connection = new Connection(this, readOnly);
    connection->setOnLocalCopy(onLocalCopy);
    bool opened = false;
    if (onLocalCopy)
    {
        FNPath* copy = FNPath::newFromUtf8(localCopyPath);
        opened = connection->open(*copy);
        copy->release();
    }
    else
    {
        opened = connection->open(path);
    }
    if (!opened)
    {
        connection->release();
        return nullptr;
    }
    // The copy is not the shared file, so its connections take no part in the locking there.
    if (!onLocalCopy) giveDirectoryLock(connection);
    return connection;
}

Connection* FileLockedDatabase::acquireConnection(bool readOnly)
{
    if (!readOnly)
    {
        Connection* connection = Database::acquireConnection(false);
        // A connection from the base pool may already carry its lock; a second one would bring a
        // new lock name.
        if (connection && !connection->getDirectoryLock()) giveDirectoryLock(connection);
        return connection;
    }
    const bool onCopy = !localCopyPath.empty() && isLocalCopyCurrent();
    {
        // The guard ends before openOn, so opening a file does not hold up other users of the
        // pool.
        FGuard guard(onCopy ? copyPoolLock : readPoolLock);
        if (auto* pooled = static_cast<Connection*>((onCopy ? copyPool : readPool).removeFirst()))
            return pooled;
    }
    return openOn(true, onCopy);
}

Connection* FileLockedDatabase::acquireTransaction(bool readOnly)
{
    FGuard readGuard(readPoolLock);
    FGuard copyGuard(copyPoolLock);
    FGuard guard(poolLock);
    // A writer never gets the copy, since changes made there would not reach the shared file.
    const bool onCopy = readOnly && !localCopyPath.empty() && isLocalCopyCurrent();
    CmLinkedList& chosen = onCopy ? copyPool : (readOnly ? readPool : pool);
    auto* connection = static_cast<Connection*>(chosen.removeFirst());
    if (!connection) connection = openOn(readOnly, onCopy);
    if (!connection) return nullptr;
    if (!onCopy && !connection->getDirectoryLock()) giveDirectoryLock(connection);
    if (readOnly ? connection->beginRead() : connection->beginWrite()) return connection;
    connection->release();
    return nullptr;
}

void FileLockedDatabase::releaseConnection(Connection* connection)
{
    if (!connection) return;
    if (!connection->isReadOnly())
    {
        Database::releaseConnection(connection);
        return;
    }
    endOpenTransaction(connection);
    sqlite3* handle = connection->getHandle();
    // Autocommit is off while a transaction is open, so a connection whose transaction could not
    // be ended is not pooled.
    const bool clean = handle && sqlite3_get_autocommit(handle);
    {
        FGuard readGuard(readPoolLock);
        FGuard copyGuard(copyPoolLock);
        FGuard guard(poolLock);
        // Checked and pooled under one hold of the locks, so invalidateConnections cannot run in
        // between and leave a stale connection in a pool it has just emptied.
        if (connection->isValid() && clean)
        {
            connection->clearInterrupted();
            (connection->isOnLocalCopy() ? copyPool : readPool).addLast(connection);
            return;
        }
    }
    // Outside the locks: the last stale connection may hold the last reference.
    connection->release();
}

void FileLockedDatabase::lock()
{
    readPoolLock.lock();
    copyPoolLock.lock();
    poolLock.lock();
}

void FileLockedDatabase::unlock()
{
    // Runs before the locks are given back, so no other thread can draw an old connection first;
    // invalidateConnections takes the same three locks again, which needs them to be recursive.
    invalidateConnections();
    poolLock.unlock();
    copyPoolLock.unlock();
    readPoolLock.unlock();
}

void FileLockedDatabase::invalidateConnections()
{
    FGuard readGuard(readPoolLock);
    FGuard copyGuard(copyPoolLock);
    FGuard guard(poolLock);
    // The pools hold idle connections only; the raised generation is for those still lent out.
    readPool.removeAll();
    copyPool.removeAll();
    pool.removeAll();
    ++generation;
}

void FileLockedDatabase::setLogWriter(ILogWriter* writer)
{
    {
        FGuard readGuard(readPoolLock);
        FGuard copyGuard(copyPoolLock);
        for (CmLinkedList* list : {&readPool, &copyPool})
            for (const auto* node = list->getHead(); node; node = node->next)
                static_cast<Connection*>(node->element)->setLogWriter(writer);
    }
    Database::setLogWriter(writer);
}

} // namespace Quelmarsh::Sqlite
