#pragma once

#include "base/fcondition.h"
#include "base/frwlock.h"
#include "base/fthread.h"
#include "base/iptr.h"
#include "base/timerclock.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmobject.h"
#include "framework/services/ilogwriter.h"
#include "media/database/dynamicstatement.h"
#include "media/database/sqlite/sqliteresult.h"
#include "media/database/unwrittenfolders.h"
#include "media/model/classidentity.h"
#include "media/model/itlist.h"

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Quelmarsh
{
class FPath;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::Sqlite
{
class Connection;
class Database;
class Statement;
} // namespace Quelmarsh::Sqlite

namespace Quelmarsh::QmMedia
{
class IAttributeRecord;
class IAttributes;
class IDataBaseChangeItem;
class IMedium;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class DataBaseWork;
class MediaBaseWriterOwner;
class MediaTable;
class MediaUrlVolumes;
class Volume;

// The one thread, "VH Database Writer", through which every change of a media
// database file goes. Any thread queues work items; the writer runs them on its own
// connection, many normal items per exclusive transaction, and commits when the queue
// runs dry or the batch has run for 2 s (60 s for a file on shared storage, whose
// cycles also start with a 2 s pause). After each commit the owner's observers get the
// committed items that asked to be reported, in one list; with every change of the
// queue and at every cycle start they get an empty list.
//
// Items that need modifyDb gather at the front of the queue (lower rank first, then by
// arrival) and each runs alone: the batch so far is committed, the database is locked
// and the statements finalized, the item runs in an immediate transaction, and the
// connection is given back so that the next item prepares the statements afresh on a
// new one, over the columns the item may have added.
//
// Each normal item runs under a savepoint: one that throws is rolled back alone, left
// out of the reported list and logged, and the rest of its batch commits. An item that
// cannot run for want of a connection or a transaction is logged by class and path
// and not reported.
// A COMMIT that fails is logged, none of the items it rolled back is reported, and the
// writer goes on on a fresh connection.
//
// A row that the file does not take (a full disk, an I/O error, a read-only or damaged
// file: Sqlite::isStorageFailure) is never reported as stored: an item whose
// statements failed so is rolled back to its savepoint, left out of the reported list
// and told to the owner (onRowsNotStored) with the failure; when SQLite rolled the
// whole transaction back, or the COMMIT failed, every item of the batch is. The owner
// hears of it before the items leave the count, so that whoever waits for the writer to
// be idle finds the failure noted. Folders that a later scan stored whole are told to
// the owner after their commit (onFoldersWritten).
// When no connection can be had the thread ends with kNoConnectionResult, keeping what
// is queued; the next addWork starts it again.
//
// Destruction stops the thread cooperatively: stop flag, signal, 10 ms, interrupt of
// the running statement, join. Items still pending are released unrun. A writer must
// never be destroyed on its own thread.
class MediaBaseWriter : public CmObject, public Base::Thread::FThread
{
public:
    QM_DECLARE_NAMED_CM_CLASS(MediaBaseWriter, "QmMedia::MediaService::MediaBaseWriter", CmObject)

    static constexpr int32 kNoConnectionResult = 99991;
    static constexpr uint64 kBatchTimeMs = 2000;
    static constexpr uint64 kSharedBatchTimeMs = 60000;
    static constexpr int32 kSharedCyclePauseMs = 2000;

    using Clock = std::function<uint64()>; // milliseconds of a monotonic clock

    // The statements prepared on every connection of the writer, beside the dynamic ones.
    enum FixedStatement : int32
    {
        kMoveRow,        // new url, new depth, new file name, old url
        kMoveChildren,   // new url prefix, first position after the old prefix, depth difference, children
                         // pattern
        kDeleteRow,      // url
        kDeleteChildren, // children pattern
        kInsertVolume,   // id, serial, root, name, flags
        kFixedStatementCount,
    };

    // Holds references to the database and the table; the owner is borrowed and must
    // outlive the writer. The thread starts with the first addWork.
    MediaBaseWriter(Sqlite::Database* database, MediaTable* table, MediaBaseWriterOwner* owner);
    ~MediaBaseWriter() override;

    MediaBaseWriter* clone() const override { return nullptr; }

    // Replaces the clock that times a batch, so that a test decides when its deadline
    // passes. Before the first addWork only: the writer thread reads it unguarded.
    void setClock(Clock replacement) { clock = std::move(replacement); }

    // Takes over the caller's reference and queues the item, starts the thread when it
    // is not running, tells the observers on the calling thread, wakes the writer.
    void addWork(DataBaseWork* item);
    // Pending items, plus the taken ones not yet committed when withTaken is set.
    int32 queueCount(bool withTaken);

    // Queues the insertion of the media, reported after its commit.
    void queueBulkInsertMediaList(ITConstList<IMedium>* media);
    // The imports of a content root's documents: its media list (migrating the media of
    // the list when migrate is set, else updating those it names again and deleting
    // the others) or its SQL document in the code page. Refused (false, nothing
    // queued) while an import of the same kind for the root is pending.
    bool queueContentImport(FPath* root, ITList<IMedium>* media, bool migrate);
    bool queueMetaDataSQL(FPath* root, uint32 codePage);

    // The row items, each built on the calling thread with the media URLs of its paths
    // (volume records made as needed). Report asks for the change to reach the
    // observers after its commit. An insert first drops the queued inserts and updates
    // of its path; an insert or update of a medium without native "FilePath" queues
    // nothing.
    void queueInsert(IMedium* medium, bool report);
    void queueUpdate(IMedium* medium, bool report);
    void queueUpdateById(int64 rowId, IMedium* medium);
    void queueUpdateAttributes(FPath* path, IAttributes* attributes, bool report);
    void queueBulkUpdateAttributes(FPath* path, IAttributes* attributes);
    void queueRemove(FPath* path, bool report);
    void queueMove(FPath* source, FPath* target, bool report);
    void queueAddAttribute(IAttributeRecord* record);
    void queueRemoveAttribute(const char8* attributeId);
    void queueRenameAttribute(IAttributeRecord* record);
    void queueAddVolume(Volume* volume);
    // Markers, always reported.
    void queueScanDone(FPath* folder);
    // A marker never reported: the scan of the folder begun at scanStart is stored.
    void queueFolderWritten(const std::string& folder, uint64 scanStart);
    // On the writer thread, by that marker: confirmed to the owner after the commit.
    void noteFolderWritten(const std::string& folder, uint64 scanStart);
    void queueClientProceedNotification();

    // The content maintenance items: the patch documents of a content root for one
    // kind of content update, the client filter rows of a list of IPath (the name is
    // kept with the item), and the repair of content sets and library names.
    void queuePatchFiles(FPath* contentRoot, int32 updateKind);
    void queueClientContentFilterPreparation(const char8* clientName, FUnknown* contentPaths);
    void queueContentSetHarmonization();

    // A pending item of the same class names the same path (as full texts); false for
    // an item without path.
    bool isImportQueued(DataBaseWork* item);
    // Removes the pending inserts (and the updates derived from them) of the medium at
    // the path; an item the writer took meanwhile stays. True when a removed item would
    // have rewritten the stored row, so that the insert replacing it must do so.
    bool dropQueuedInserts(IPath* path);

    // On the writer thread: the statements on the current connection (nothing without
    // one), and their finalization.
    void prepareStatements();
    void finalizeStatements();

    // For the items, on the writer thread.
    Sqlite::Connection* getConnection() const { return connection; }
    MediaTable* getMediaTable() const { return table.get(); }
    MediaUrlVolumes* getVolumes() const;
    // Whether the database holds the path (its special locations and known volumes).
    bool coversPath(FPath* path) const;
    // The database's log writer, held for the caller.
    IPtr<ILogWriter> getLogWriter() const;
    Sqlite::Statement* getStatement(FixedStatement which) const { return fixedStatements[which].get(); }
    // A statement of the current connection made from the text once and kept with the
    // fixed ones until they are finalized (one that failed to prepare is tried again);
    // the caller resets it after use. Null without a connection.
    Sqlite::Statement* getCachedStatement(const std::string& sql);
    InsertStatement& getInsertStatement() { return insertStatement; }
    UpdateStatement& getUpdateStatement() { return updateStatement; }
    UpdateByIdStatement& getUpdateByIdStatement() { return updateByIdStatement; }

    // The thread runs (it ended neither by stop nor for want of a connection).
    bool isRunning() const { return running.load(); }
    // What the thread ended with last: 0 after a stop, kNoConnectionResult, or -1 while
    // it never ended.
    int32 getExitResult() const { return exitResult.load(); }

protected:
    int32 run() override;

private:
    using ChangeList = ITList<IDataBaseChangeItem>;
    enum class CycleEnd
    {
        kNextCycle,
        kNoConnection,
    };

    void startUnlessRunning();
    bool queueImport(const IPtr<DataBaseWork>& item);
    void notifyObservers(ChangeList* changes);
    void notifyQueueChanged();

    // The run loop and one cycle of it; wait tells whether the next cycle waits first.
    int32 runLoop();
    CycleEnd runCycle(IPtr<ChangeList>& changes, bool& wait);
    CycleEnd runNormalItem(DataBaseWork* item, IPtr<ChangeList>& changes);
    CycleEnd runExclusiveItem(DataBaseWork* item, IPtr<ChangeList>& changes);
    void executeUnderSavepoint(DataBaseWork* item, IPtr<ChangeList>& changes);
    // The item's statements did not store what it asked: only the item is lost (rolled
    // back to its savepoint), or the whole batch when SQLite ended the transaction.
    void handleNotStored(DataBaseWork* item, bool savepoint, Sqlite::Failure failure,
                         IPtr<ChangeList>& changes);
    // The taken items but the last leftOut, each held.
    std::vector<IPtr<DataBaseWork>> takenItems(int32 leftOut);
    static std::vector<DataBaseWork*> rawItems(const std::vector<IPtr<DataBaseWork>>& items);
    // Keeps the items' rows as not stored, with the batch's first failure (a generic one
    // when none was kept); flushNotStored logs them and tells the owner, once a batch.
    void noteNotStored(const std::vector<DataBaseWork*>& items, Sqlite::Failure failure);
    void flushNotStored();
    // After a commit that stored the batch: the confirmed folders go to the owner.
    void confirmWrittenFolders();
    // Steps a cached statement of no rows once; false when it failed.
    bool runCachedStatement(const std::string& sql);
    void recoverFromException(IPtr<ChangeList>& changes);
    void commitBatch(IPtr<ChangeList>& changes);
    // Commits the open transaction of the items. A failed COMMIT has rolled them back:
    // it is logged, the connection given back and the items reported as not stored;
    // the caller reports only their markers.
    bool commitTransaction(const std::vector<IPtr<DataBaseWork>>& items);

    // The head of the pending list, moved to the taken list (which holds it), or null.
    DataBaseWork* takeNext();
    void clearTaken();
    // A current connection with prepared statements, a stale one replaced; false when
    // none can be had.
    bool ensureConnection();
    void releaseConnection();
    void lockDatabase();
    void unlockDatabase();

    void logNotRun(DataBaseWork* item, const char8* reason);
    void logException(const std::exception_ptr& caught);

    MediaBaseWriterOwner* owner;
    IPtr<MediaTable> table;
    IPtr<Sqlite::Database> database;

    // Written on the writer thread only; the lock lets stop interrupt it safely.
    Sqlite::Connection* connection = nullptr;
    std::mutex connectionLock;
    std::array<std::unique_ptr<Sqlite::Statement>, kFixedStatementCount> fixedStatements;
    std::unordered_map<std::string, std::unique_ptr<Sqlite::Statement>> cachedStatements;
    InsertStatement insertStatement;
    UpdateStatement updateStatement;
    UpdateByIdStatement updateByIdStatement;
    bool locked = false;
    uint64 commitDeadline = 0;
    std::vector<std::pair<std::string, uint64>> writtenFolders; // of the open batch
    struct NotStored
    {
        std::vector<UnwrittenFolders::Row> rows;
        Sqlite::Failure failure;
        int32 items = 0;
    } notStored; // of the open batch
    Clock clock = getSystemTimeMs;

    Base::Thread::FRwLock listLock{"FRwLock"};
    CmLinkedList pending;
    CmLinkedList taken;
    Base::Thread::FCondition signal;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    std::atomic<int32> exitResult{-1};
    std::mutex startLock;
    std::mutex importLock;
};

} // namespace Quelmarsh::QmMedia::MediaService
