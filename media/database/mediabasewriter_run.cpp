/*
 * Runs the writer thread: it moves work items from the pending list to the taken list, stores
 * normal ones in time-limited batches with a savepoint for each, and gives an item that modifies
 * the database a transaction of its own under the database lock. The list of changes to report
 * travels by reference through a cycle and is cut down when something was not stored, so that
 * observers hear of committed work and of markers. Failures are gathered separately and told to
 * the owner when the transaction ends. Both item lists are shared with other threads under
 * listLock, the connection pointer under connectionLock.
 */
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"
#include "media/database/databasework.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediabasewriterowner.h"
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
    // Adding to and removing from a change list both use this cast, so that removeItem is given
    // the same interface pointer that was added.
    return static_cast<IDataBaseChangeItem*>(item);
}

// What is still reported of changes whose rows were not stored: their markers, on which
// a waiting client or the start-up depends.
IPtr<ITList<IDataBaseChangeItem>> markersOf(ITList<IDataBaseChangeItem>* changes)
{
    // The given list stays as it is; callers assign the result over their own list or pass it
    // straight to the observers.
    IPtr<ITList<IDataBaseChangeItem>> markers = newChangeList();
    for (int32 i = 0; i < changes->size(); ++i)
        if (auto* item = dynamic_cast<DataBaseWork*>(changes->at(i)); item && item->isMarker())
            markers->addItem(changes->at(i));
    return markers;
}

// The item's path in UTF-8; empty without one.
std::string pathTextOf(DataBaseWork* item)
{
    IPath* path = item->getPath();
    if (!path) return {};
    char16 buffer[IPath::kPathBufferUnits] = {};
    path->getFullText(buffer);
    String text(buffer);
    text.toMultiByte(65001);
    return text.text8() ? text.text8() : "";
}

} // namespace

int32 MediaBaseWriter::run()
{
    const int32 result = runLoop();
    // Stored before running is cleared, so that whoever sees the thread as ended finds its result
    // in place.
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
        // By now the previous cycle has emptied the taken list, so observers are not told of a
        // queue that still holds finished items.
        notifyQueueChanged();
        if (wait)
        {
            // The database lock is not kept across a wait, which can last as long as the queue
            // stays empty. lockDatabase finalized the statements, so they are made again if there
            // is a connection.
            if (locked)
            {
                unlockDatabase();
                prepareStatements();
            }
            signal.wait();
        }
        // A shared file gets this pause before each cycle, also when wait is false, which leaves
        // other computers a gap between two transactions.
        if (database->isFileLocked()) Base::Thread::sleepMs(kSharedCyclePauseMs);

        IPtr<ChangeList> changes = newChangeList();
        if (runCycle(changes, wait) == CycleEnd::kNoConnection)
        {
            if (locked) unlockDatabase();
            // Ends the thread with the rest still pending. run() then clears running, so the next
            // addWork starts a thread that tries for a connection again.
            return kNoConnectionResult;
        }
    }
    if (locked) unlockDatabase();
    clearTaken();
    return 0;
}

// Works through the queue until it is empty, an exclusive item has run or a stop is asked for.
// wait goes back to runLoop: true after the queue ran dry, false after an exclusive item or an
// exception, when more items may be pending that no new signal will announce.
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
            // Added before the item runs, which keeps queue order; the paths on which it is not
            // stored take it out again.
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
        // Also reached after a stop, so items already executed are still committed and only the
        // observers are left out. connection is null here when the last commit failed or nothing
        // has needed one yet.
        if (connection && connection->isInTransaction() && !commitTransaction(takenItems(0)))
            changes = markersOf(changes);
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
    // The first item of a batch opens the transaction and fixes the deadline; later items find the
    // transaction open and leave the deadline alone.
    if (!connection->isInTransaction() && connection->beginExclusive())
        commitDeadline = clock() + (database->isFileLocked() ? kSharedBatchTimeMs : kBatchTimeMs);
    if (connection->isInTransaction())
    {
        executeUnderSavepoint(item, changes);
    }
    else
    {
        // Taken but never stored: the observers must not hear of it, unless it is a marker.
        logNotRun(item, "no transaction");
        if (!item->isMarker()) changes->removeItem(changeItemOf(item));
        // No batch is open whose end could tell this failure, so it is flushed at once.
        if (Sqlite::Failure failure = connection->takeFailure())
        {
            noteNotStored({item}, std::move(failure));
            flushNotStored();
        }
    }
    // The deadline is tested between items, so a long item runs to its end before the commit. If
    // the transaction was lost meanwhile, there is nothing to commit and the next item begins a
    // new batch.
    if (connection->isInTransaction() && clock() > commitDeadline) commitBatch(changes);
    return CycleEnd::kNextCycle;
}

void MediaBaseWriter::executeUnderSavepoint(DataBaseWork* item, IPtr<ChangeList>& changes)
{
    // Without a savepoint a throwing item takes its whole batch with it (the outer catch).
    const bool savepoint = runCachedStatement("SAVEPOINT work_item");
    // What failed before belongs to no item of this one's.
    connection->takeFailure();
    try
    {
        item->execute(this);
    }
    catch (...)
    {
        if (!savepoint) throw;
        logException(std::current_exception());
        // ROLLBACK TO undoes the item's writes but keeps the savepoint on SQLite's stack. RELEASE
        // takes it off, or the next item's savepoint would nest inside it.
        connection->exec("ROLLBACK TO work_item");
        connection->exec("RELEASE work_item");
        changes->removeItem(changeItemOf(item));
        return;
    }
    if (Sqlite::Failure failure = connection->takeFailure())
    {
        handleNotStored(item, savepoint, std::move(failure), changes);
        return;
    }
    if (savepoint) runCachedStatement("RELEASE work_item");
}

void MediaBaseWriter::handleNotStored(DataBaseWork* item, bool savepoint, Sqlite::Failure failure,
                                      IPtr<ChangeList>& changes)
{
    // Must be tested first: once SQLite has ended the transaction, as it can on a full disk, the
    // savepoint is gone too and there is nothing to roll back to.
    if (connection->hasLostTransaction())
    {
        // SQLite rolled everything of the batch back: none of it is stored.
        connection->rollback();
        changes = markersOf(changes);
        std::vector<IPtr<DataBaseWork>> batch = takenItems(0);
        noteNotStored(rawItems(batch), std::move(failure));
        flushNotStored();
        // The rows of these folders went with the batch, so a later commit must not confirm them.
        writtenFolders.clear();
        clearTaken();
        return;
    }
    if (savepoint)
    {
        connection->exec("ROLLBACK TO work_item");
        connection->exec("RELEASE work_item");
    }
    changes->removeItem(changeItemOf(item));
    // Told with the batch's end, once for all its items.
    noteNotStored({item}, std::move(failure));
}

// Returns the taken items in order without the last leftOut ones. With three taken and leftOut 1,
// count is 2 and the first two come back, which is how an exclusive item keeps itself out of the
// batch before it.
std::vector<IPtr<DataBaseWork>> MediaBaseWriter::takenItems(int32 leftOut)
{
    std::vector<IPtr<DataBaseWork>> items;
    Base::Thread::FReadGuard guard(listLock);
    const int32 count = taken.getCount() - leftOut;
    int32 index = 0;
    for (const auto* node = taken.getHead(); node && index < count; node = node->next, ++index)
        items.emplace_back(static_cast<DataBaseWork*>(node->element));
    return items;
}

std::vector<DataBaseWork*> MediaBaseWriter::rawItems(const std::vector<IPtr<DataBaseWork>>& items)
{
    std::vector<DataBaseWork*> raw;
    for (const IPtr<DataBaseWork>& item : items)
        raw.push_back(item.get());
    return raw;
}

// Adds to the pending report. The first failure is kept as the reason, and an empty one is
// replaced by a general text. Items without a path count but give no row: two items, one of them
// without a path, add 2 to items and one entry to rows.
void MediaBaseWriter::noteNotStored(const std::vector<DataBaseWork*>& items, Sqlite::Failure failure)
{
    if (!notStored.failure)
        notStored.failure =
            failure ? std::move(failure) : Sqlite::Failure{1, "the transaction was not stored"};
    notStored.items += static_cast<int32>(items.size());
    for (DataBaseWork* item : items)
        if (std::string path = pathTextOf(item); !path.empty())
            notStored.rows.push_back({std::move(path), static_cast<uint64>(item->getTimeStamp())});
}

void MediaBaseWriter::flushNotStored()
{
    if (notStored.items == 0) return;
    // Emptied before the owner is called. If the owner throws, recoverFromException flushes again
    // and would otherwise tell the same rows twice.
    NotStored told = std::exchange(notStored, NotStored{});
    logPrintf(getLogWriter(), "MediaBaseWriter - %d work item(s) not stored: %s\n",
              static_cast<int>(told.items), Sqlite::describe(told.failure).c_str());
    owner->onRowsNotStored(told.rows, told.failure);
}

void MediaBaseWriter::confirmWrittenFolders()
{
    if (writtenFolders.empty()) return;
    owner->onFoldersWritten(writtenFolders);
    writtenFolders.clear();
}

bool MediaBaseWriter::runCachedStatement(const std::string& sql)
{
    Sqlite::Statement* statement = getCachedStatement(sql);
    if (!statement) return false;
    statement->step();
    // Read before reset, which readies the cached statement for its next use.
    const bool done = !statement->failed();
    statement->reset();
    return done;
}

MediaBaseWriter::CycleEnd MediaBaseWriter::runExclusiveItem(DataBaseWork* item, IPtr<ChangeList>& changes)
{
    // The batch before the item commits first; when it is lost, only the item itself
    // can still be reported.
    if (connection && connection->isInTransaction() && !commitTransaction(takenItems(1)))
    {
        changes = markersOf(changes);
        if (item->getReportChange()) changes->addItem(changeItemOf(item));
    }
    // Comes after the commit above, because a failed commit gives the connection back and this
    // then takes a fresh one.
    if (!ensureConnection())
    {
        logNotRun(item, "no connection");
        return CycleEnd::kNoConnection;
    }
    // The lock outlives the item. Three exclusive items in a row take it once; the next normal
    // item or an empty queue gives it back.
    if (!locked) lockDatabase();
    if (connection->beginWrite())
    {
        try
        {
            // Clears an older failure, so that what is found after modifyDb belongs to this item.
            connection->takeFailure();
            item->modifyDb(this, table.get(), connection);
            if (Sqlite::Failure failure = connection->takeFailure())
            {
                connection->rollback();
                changes->removeItem(changeItemOf(item));
                noteNotStored({item}, std::move(failure));
                flushNotStored();
            }
            else if (!commitTransaction({IPtr<DataBaseWork>(item)}))
            {
                // commitTransaction has already told the owner, so only the change is withdrawn.
                changes->removeItem(changeItemOf(item));
            }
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
        if (Sqlite::Failure failure = connection->takeFailure())
        {
            noteNotStored({item}, std::move(failure));
            flushNotStored();
        }
    }
    // The next item prepares the statements on a fresh connection.
    releaseConnection();
    return CycleEnd::kNextCycle;
}

// Ends a batch whose time is up while the queue may still hold items, so observers need not wait
// for it to run dry. The cycle goes on with an empty change list and an empty taken list.
void MediaBaseWriter::commitBatch(IPtr<ChangeList>& changes)
{
    if (commitTransaction(takenItems(0)))
        notifyObservers(changes);
    else
        notifyObservers(markersOf(changes).get());
    changes = newChangeList();
    clearTaken();
}

// Commits and settles the reports. The items given are those to name if the commit fails; when it
// succeeds, only those undone at their savepoints are told, and then the folders are confirmed.
bool MediaBaseWriter::commitTransaction(const std::vector<IPtr<DataBaseWork>>& items)
{
    if (connection->commit())
    {
        flushNotStored();
        confirmWrittenFolders();
        return true;
    }
    logPrintf(getLogWriter(), "MediaBaseWriter - commit failed, work items not stored: %d\n",
              static_cast<int>(items.size()));
    // Must be read before releaseConnection, which sets connection to null.
    Sqlite::Failure failure = connection->takeFailure();
    writtenFolders.clear();
    // Nothing of the transaction is kept. An interrupt that ended the COMMIT would leave
    // the connection refusing every later begin, so the next item takes a fresh one.
    releaseConnection();
    // The items rolled back to their savepoints are among them: each is told once.
    notStored = {};
    noteNotStored(rawItems(items), std::move(failure));
    flushNotStored();
    return false;
}

void MediaBaseWriter::recoverFromException(IPtr<ChangeList>& changes)
{
    // Items already undone at their savepoints are told before the rest of the batch is rolled
    // back.
    flushNotStored();
    writtenFolders.clear();
    if (connection && connection->isInTransaction()) connection->rollback();
    // The cycle's changes end here; its markers are still told.
    if (!stopping.load()) notifyObservers(markersOf(changes).get());
    changes = newChangeList();
    clearTaken();
}

DataBaseWork* MediaBaseWriter::takeNext()
{
    // One write lock covers both lists, so no reader under listLock finds the item in neither.
    FWriteGuard guard(listLock);
    auto* item = static_cast<DataBaseWork*>(pending.removeFirst());
    if (item) taken.addLast(item);
    return item;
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
        // Guards only the pointer. Acquiring happens outside, so a thread that needs
        // connectionLock does not wait for it.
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
        // The pointer is cleared first, so other threads can no longer reach the connection; its
        // statements are finalized before it goes back to the database.
        released = std::exchange(connection, nullptr);
    }
    if (!released) return;
    finalizeStatements();
    database->releaseConnection(released);
}

void MediaBaseWriter::lockDatabase()
{
    database->lock();
    // No statement stays prepared while modifyDb may change the tables.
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
    logPrintf(getLogWriter(), "MediaBaseWriter - %s not run (%s): %s\n", item->isA(), reason,
              pathTextOf(item).c_str());
}

void MediaBaseWriter::logException(const std::exception_ptr& caught)
{
    String text = exceptionText(caught);
    text.toMultiByte(65001);
    logPrintf(getLogWriter(), "MediaBaseWriter ERROR - Exception: %s\n", text.text8());
}

} // namespace Quelmarsh::QmMedia::MediaService
