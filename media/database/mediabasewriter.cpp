/*
 * Accepts work items from any thread, keeps them in the order they are to run, and starts, wakes
 * and stops the thread that runs them. The queue methods build an item and pass it through
 * addWork, which places it in the pending list, makes sure the thread runs, tells the observers
 * and signals. listLock guards the pending and taken lists, startLock the starting of the thread,
 * and importLock makes the duplicate check and the queueing of an import one step.
 */
#include "media/database/mediabasewriter.h"

#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"
#include "media/database/bulkinsertmedialistwork.h"
#include "media/database/bulkmigratework.h"
#include "media/database/bulkrawimportwork.h"
#include "media/database/bulksqlimportwork.h"
#include "media/database/databasework.h"
#include "media/database/insertwork.h"
#include "media/database/mediabasewriterowner.h"
#include "media/database/mediatable.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/listadapter.h"
#include "media/model/variantvalues.h"

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

MetaClass MediaBaseWriter::metaClassRecord("QmMedia::MediaService::MediaBaseWriter", nullptr, nullptr,
                                           &CmObject::metaClassRecord);

namespace
{

// The path's full text, empty for none.
std::u16string fullText(IPath* path)
{
    // Callers take an empty text as "no path", so a path whose text cannot be read matches
    // nothing.
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return {};
    return buffer;
}

} // namespace

MediaBaseWriter::MediaBaseWriter(Sqlite::Database* database, MediaTable* table, MediaBaseWriterOwner* owner)
    : FThread("VH Database Writer"), owner(owner), table(table), database(database)
{
    // Owned mode fits addWork, which hands the caller's reference on to the list without counting
    // another.
    pending.setOwnership(CmContainer::kOwned);
    taken.setOwnership(CmContainer::kOwned);
}

MediaBaseWriter::~MediaBaseWriter()
{
    // The flag is set before the signal, so that a woken thread finds it. The lock below keeps the
    // connection from being replaced during the interrupt.
    stopping = true;
    signal.signalAll();
    Base::Thread::sleepMs(10);
    {
        std::lock_guard<std::mutex> guard(connectionLock);
        if (connection) connection->interrupt();
    }
    // The stop is cooperative: a thread that cannot be joined is left to end on its own.
    if (!join()) logPrintf(getLogWriter(), "MediaBaseWriter - the writer thread could not be joined\n");
    // Statements go before the connection they were prepared on, and both only after the join, as
    // the writer thread uses them.
    finalizeStatements();
    releaseConnection();
    FWriteGuard guard(listLock);
    pending.removeAll();
    taken.removeAll();
}

IPtr<ILogWriter> MediaBaseWriter::getLogWriter() const
{
    return database->getLogWriter();
}

MediaUrlVolumes* MediaBaseWriter::getVolumes() const
{
    return owner;
}

void MediaBaseWriter::addWork(DataBaseWork* item)
{
    if (!item) return;
    {
        FWriteGuard guard(listLock);
        if (!item->needsModifyDb())
        {
            pending.addLast(item);
        }
        else
        {
            // Exclusive items stand before every normal item and every item of a higher
            // rank, behind those of their own rank that came first.
            const int32 rank = item->queueRank();
            // The first queued item that must run later marks the place. With exclusive ranks 1
            // and 3 and then a normal item pending, a new rank 1 stops at the 3 and lands between
            // 1 and 3; a new rank 5 stops at the normal item and lands after 3.
            CmObject* before = nullptr;
            for (const auto* node = pending.getHead(); node && !before; node = node->next)
            {
                auto* queued = static_cast<DataBaseWork*>(node->element);
                if (!queued->needsModifyDb() || queued->queueRank() > rank) before = queued;
            }
            if (before)
                pending.insertBefore(before, item);
            else
                pending.addLast(item);
        }
    }
    // The item is already in the list, so a newly started thread finds it. listLock is free again
    // by now, so an observer may call queueCount.
    startUnlessRunning();
    notifyQueueChanged();
    signal.signalAll();
}

void MediaBaseWriter::startUnlessRunning()
{
    std::lock_guard<std::mutex> guard(startLock);
    if (running.load()) return;
    // A thread that ended is joined before it is started again.
    join();
    // Set before the start, since setting it afterwards could overwrite the mark of a thread that
    // has already ended. If the start fails, the item stays queued and the next addWork tries
    // again.
    running = true;
    setPriority(0);
    if (start() != 0) running = false;
}

int32 MediaBaseWriter::queueCount(bool withTaken)
{
    FReadGuard guard(listLock);
    return pending.getCount() + (withTaken ? taken.getCount() : 0);
}

void MediaBaseWriter::queueBulkInsertMediaList(ITConstList<IMedium>* media)
{
    auto* item = new BulkInsertMediaListWork(media);
    // Must precede addWork, after which the writer may run and release the item at any time.
    item->setReportChange(true);
    addWork(item);
}

bool MediaBaseWriter::queueContentImport(FPath* root, ITList<IMedium>* media, bool migrate)
{
    IPtr<DataBaseWork> item = migrate ? owned<DataBaseWork>(new BulkMigrateMetaDataWork(root, media))
                                      : owned<DataBaseWork>(new BulkInsertRawMetaDataWork(root, media));
    return queueImport(item);
}

bool MediaBaseWriter::queueMetaDataSQL(FPath* root, uint32 codePage)
{
    return queueImport(owned<DataBaseWork>(new BulkInsertMetaDataSQLWork(root, codePage)));
}

bool MediaBaseWriter::queueImport(const IPtr<DataBaseWork>& item)
{
    // One check-and-queue at a time, so two callers racing for one root queue once.
    std::lock_guard<std::mutex> guard(importLock);
    if (isImportQueued(item.get())) return false;
    // addWork takes over one reference while the smart pointer keeps its own, so the list needs
    // this extra one.
    item->addRef();
    addWork(item.get());
    return true;
}

// Only pending items count, so an import already taken does not block a new one. Class and path
// alone decide: a second SQL import of a root is refused even with another code page, while a
// migrating and a plain import may both wait.
bool MediaBaseWriter::isImportQueued(DataBaseWork* item)
{
    const std::u16string path = item ? fullText(item->getPath()) : std::u16string();
    if (path.empty()) return false;
    FReadGuard guard(listLock);
    for (const auto* node = pending.getHead(); node; node = node->next)
    {
        auto* queued = static_cast<DataBaseWork*>(node->element);
        if (std::string_view(queued->isA()) == item->isA() && fullText(queued->getPath()) == path)
            return true;
    }
    return false;
}

bool MediaBaseWriter::dropQueuedInserts(IPath* path)
{
    const std::u16string text = fullText(path);
    if (text.empty()) return false;
    // Held with references, so that an item the writer takes and releases meanwhile
    // cannot be mistaken for a new one at the same address.
    std::vector<IPtr<DataBaseWork>> inserts;
    {
        FReadGuard guard(listLock);
        for (const auto* node = pending.getHead(); node; node = node->next)
        {
            auto* queued = static_cast<DataBaseWork*>(node->element);
            if (queued->isTypeOf("QmMedia::MediaService::InsertWork", true) &&
                fullText(getMediumPath(queued->getMedium())) == text)
                inserts.emplace_back(queued);
        }
    }
    if (inserts.empty()) return false;
    bool rewrites = false;
    // The writer may have taken items between the two locks; unlink then fails and they do not
    // count towards the result. The guard is released before the vector drops its references, so
    // an item whose last reference is there is destroyed outside the lock.
    FWriteGuard guard(listLock);
    for (const auto& insert : inserts)
    {
        auto* row = dynamic_cast<InsertWork*>(insert.get());
        if (pending.unlink(insert.get()) && row) rewrites = rewrites || row->rewritesStoredRow();
    }
    return rewrites;
}

void MediaBaseWriter::notifyObservers(ChangeList* changes)
{
    if (owner) owner->notifyDatabaseObservers(changes);
}

// The empty list tells observers that the queue changed though no media change is reported.
void MediaBaseWriter::notifyQueueChanged()
{
    auto empty = owned<ChangeList>(new ListAdapter<IDataBaseChangeItem>);
    notifyObservers(empty.get());
}

} // namespace Quelmarsh::QmMedia::MediaService
