#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"
#include "media/database/databasework.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/listadapter.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FWriteGuard;

namespace
{

IPtr<ITList<IDataBaseChangeItem>> newChangeList()
{
    return owned<ITList<IDataBaseChangeItem>>(new ListAdapter<IDataBaseChangeItem>);
}

IDataBaseChangeItem* changeItemOf(DataBaseWork* item)
{
    return static_cast<IDataBaseChangeItem*>(item);
}

} // namespace

int32 MediaBaseWriter::run()
{
    const int32 result = runLoop();
    exitResult = result;
    // Last: from here on addWork starts a new thread.
    running = false;
    return result;
}

int32 MediaBaseWriter::runLoop()
{
    bool wait = true;
    while (!stopping.load())
    {
        notifyQueueChanged();
        if (wait)
        {
            if (locked)
            {
                unlockDatabase();
                prepareStatements();
            }
            signal.wait();
        }
        if (database->isFileLocked()) Base::Thread::sleepMs(kSharedCyclePauseMs);

        IPtr<ChangeList> changes = newChangeList();
        if (runCycle(changes, wait) == CycleEnd::kNoConnection)
        {
            if (locked) unlockDatabase();
            return kNoConnectionResult;
        }
    }
    if (locked) unlockDatabase();
    clearTaken();
    return 0;
}

MediaBaseWriter::CycleEnd MediaBaseWriter::runCycle(IPtr<ChangeList>& changes, bool& wait)
{
    try
    {
        while (!stopping.load())
        {
            DataBaseWork* item = takeNext();
            if (!item)
            {
                if (locked) unlockDatabase();
                break;
            }
            if (item->getReportChange()) changes->addItem(changeItemOf(item));
            if (!item->needsModifyDb())
            {
                if (runNormalItem(item, changes) == CycleEnd::kNoConnection) return CycleEnd::kNoConnection;
                continue;
            }
            if (runExclusiveItem(item, changes) == CycleEnd::kNoConnection) return CycleEnd::kNoConnection;
            // The next cycle starts at once, without waiting.
            wait = false;
            if (!stopping.load()) notifyObservers(changes);
            clearTaken();
            return CycleEnd::kNextCycle;
        }
        if (connection && connection->isInTransaction() && !commitTransaction(takenCount()))
            changes = newChangeList();
        if (!stopping.load()) notifyObservers(changes);
        wait = true;
        clearTaken();
    }
    catch (...)
    {
        logException(std::current_exception());
        recoverFromException(changes);
        wait = false;
    }
    return CycleEnd::kNextCycle;
}

MediaBaseWriter::CycleEnd MediaBaseWriter::runNormalItem(DataBaseWork* item, IPtr<ChangeList>& changes)
{
    if (locked) unlockDatabase();
    if (!ensureConnection())
    {
        logNotRun(item, "no connection");
        return CycleEnd::kNoConnection;
    }
    if (!connection->isInTransaction() && connection->beginExclusive())
        commitDeadline = clock() + (database->isFileLocked() ? kSharedBatchTimeMs : kBatchTimeMs);
    if (connection->isInTransaction())
    {
        executeUnderSavepoint(item, changes.get());
    }
    else
    {
        // Taken but never stored: the observers must not hear of it.
        logNotRun(item, "no transaction");
        changes->removeItem(changeItemOf(item));
    }
    if (connection->isInTransaction() && clock() > commitDeadline) commitBatch(changes);
    return CycleEnd::kNextCycle;
}

void MediaBaseWriter::executeUnderSavepoint(DataBaseWork* item, ChangeList* changes)
{
    // Without a savepoint a throwing item takes its whole batch with it (the outer catch).
    const bool savepoint = runCachedStatement("SAVEPOINT work_item");
    try
    {
        item->execute(this);
    }
    catch (...)
    {
        if (!savepoint) throw;
        logException(std::current_exception());
        connection->exec("ROLLBACK TO work_item");
        connection->exec("RELEASE work_item");
        changes->removeItem(changeItemOf(item));
        return;
    }
    if (savepoint) runCachedStatement("RELEASE work_item");
}

bool MediaBaseWriter::runCachedStatement(const std::string& sql)
{
    Sqlite::Statement* statement = getCachedStatement(sql);
    if (!statement) return false;
    statement->step();
    const bool done = !statement->failed();
    statement->reset();
    return done;
}

MediaBaseWriter::CycleEnd MediaBaseWriter::runExclusiveItem(DataBaseWork* item, IPtr<ChangeList>& changes)
{
    // The batch before the item commits first; when it is lost, only the item itself
    // can still be reported.
    if (connection && connection->isInTransaction() && !commitTransaction(takenCount() - 1))
    {
        changes = newChangeList();
        if (item->getReportChange()) changes->addItem(changeItemOf(item));
    }
    if (!ensureConnection())
    {
        logNotRun(item, "no connection");
        return CycleEnd::kNoConnection;
    }
    if (!locked) lockDatabase();
    if (connection->beginWrite())
    {
        try
        {
            item->modifyDb(this, table.get(), connection);
            if (!commitTransaction(1)) changes->removeItem(changeItemOf(item));
        }
        catch (...)
        {
            logException(std::current_exception());
            connection->rollback();
            changes->removeItem(changeItemOf(item));
        }
    }
    else
    {
        logNotRun(item, "no transaction");
        changes->removeItem(changeItemOf(item));
    }
    // The next item prepares the statements on a fresh connection.
    releaseConnection();
    return CycleEnd::kNextCycle;
}

void MediaBaseWriter::commitBatch(IPtr<ChangeList>& changes)
{
    if (commitTransaction(takenCount()))
        notifyObservers(changes);
    else
        notifyQueueChanged();
    changes = newChangeList();
    clearTaken();
}

bool MediaBaseWriter::commitTransaction(int32 items)
{
    if (connection->commit()) return true;
    logPrintf(getLogWriter(), "MediaBaseWriter - commit failed, work items not stored: %d\n", items);
    // Nothing of the transaction is kept. An interrupt that ended the COMMIT would leave
    // the connection refusing every later begin, so the next item takes a fresh one.
    releaseConnection();
    return false;
}

void MediaBaseWriter::recoverFromException(IPtr<ChangeList>& changes)
{
    if (connection && connection->isInTransaction()) connection->rollback();
    changes = newChangeList();
    clearTaken();
}

DataBaseWork* MediaBaseWriter::takeNext()
{
    FWriteGuard guard(listLock);
    auto* item = static_cast<DataBaseWork*>(pending.removeFirst());
    if (item) taken.addLast(item);
    return item;
}

int32 MediaBaseWriter::takenCount()
{
    Base::Thread::FReadGuard guard(listLock);
    return taken.getCount();
}

void MediaBaseWriter::clearTaken()
{
    FWriteGuard guard(listLock);
    taken.removeAll();
}

bool MediaBaseWriter::ensureConnection()
{
    if (connection && !connection->isValid()) releaseConnection();
    if (connection) return true;
    Sqlite::Connection* acquired = database->acquireConnection(false);
    if (!acquired) return false;
    {
        std::lock_guard<std::mutex> guard(connectionLock);
        connection = acquired;
    }
    prepareStatements();
    return true;
}

void MediaBaseWriter::releaseConnection()
{
    Sqlite::Connection* released = nullptr;
    {
        std::lock_guard<std::mutex> guard(connectionLock);
        released = std::exchange(connection, nullptr);
    }
    if (!released) return;
    finalizeStatements();
    database->releaseConnection(released);
}

void MediaBaseWriter::lockDatabase()
{
    database->lock();
    finalizeStatements();
    locked = true;
}

void MediaBaseWriter::unlockDatabase()
{
    database->unlock();
    locked = false;
}

void MediaBaseWriter::logNotRun(DataBaseWork* item, const char8* reason)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    IPath* path = item->getPath();
    if (path) path->getFullText(buffer);
    String text(buffer);
    text.toMultiByte(65001);
    logPrintf(getLogWriter(), "MediaBaseWriter - %s not run (%s): %s\n", item->isA(), reason, text.text8());
}

void MediaBaseWriter::logException(const std::exception_ptr& caught)
{
    String text = exceptionText(caught);
    text.toMultiByte(65001);
    logPrintf(getLogWriter(), "MediaBaseWriter ERROR - Exception: %s\n", text.text8());
}

} // namespace Quelmarsh::QmMedia::MediaService
