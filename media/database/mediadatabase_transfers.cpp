/*
 * Copies the media rows below a path from this database into another one, and removes them from
 * the target again when the progress hook reports a cancel. The target is written through its
 * writer's queue, so copyMediaTo first queues the rows, then polls until that queue is empty and
 * compares the counts. It answers 0 for a completed copy or nothing to copy, 1 for a failed start
 * or a cancel, and 100 when the counts differ. The source rows are left in place.
 */
#include "base/fthread.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/database/databaseprogresshook.h"
#include "media/database/mediadatabase.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/pooledtransaction.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/proxymedium.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kPollMs = 10;

bool cancelled(const DataBaseProgressHook* progress)
{
    return progress && progress->isCancelled();
}

// Items waiting or being written: a batch counts until it is committed, so the rows
// of a writer that answers 0 here can be read.
int32 unwritten(MediaDataBase* database)
{
    return database->writerQueueCount(true);
}

} // namespace

int32 MediaDataBase::copyMediaTo(FPath* path, MediaDataBase* target, DataBaseProgressHook* progress)
{
    if (!target) return 1;
    if (!path || !coversPath(path)) return 0;
    if (progress) progress->setStage(DataBaseProgressHook::kPreparingTransfer);
    const int32 count = countMedia(path, 0);
    if (cancelled(progress)) return 1;
    // Rows that cannot be counted are not "no rows": the caller would take the copy
    // for done and drop the originals.
    if (count < 0) return 1;
    if (count == 0) return 0;

    PooledTransaction transaction(database, true);
    if (!transaction) return 1;
    MediaUrl pattern(path, this);
    pattern.toGlobChildren(true);
    if (progress)
    {
        progress->setStage(DataBaseProgressHook::kTransferring);
        progress->setTotal(count);
    }

    bool stopped = false;
    {
        // Taken before the select list is built and kept as long as the statement, because reading
        // the rows must see the same columns as the list. The enclosing block ends both before the
        // waits for the writer below.
        MediaTable::ColumnsReader columns(*mediaTable);
        String selectList;
        mediaTable->selectColumns(selectList);
        const std::string sql =
            std::string("SELECT ") + Sqlite::utf8Copy(selectList).text8() + " FROM media WHERE url GLOB ?";
        if (gLogLevel.load() > 3) log("%s\n", sql.c_str());
        Sqlite::Statement query(transaction.get(), sql.c_str());
        query.bindText(1, pattern.getText().c_str());
        int32 queued = 0;
        while (query.step())
        {
            if (cancelled(progress))
            {
                stopped = true;
                break;
            }
            IPtr<FNPath> rowPath = owned(mediaTable->pathFromRow(query, kCP_Utf8));
            // A row without a usable path is left out of the copy but was included in count, so it
            // weighs in the comparison at the end.
            if (!rowPath) continue;
            auto medium = owned(ProxyMedium::createWithPath(rowPath->asInterface(), nullptr));
            mediaTable->readAttributes(query, medium->getAttributes(), kCP_Utf8);
            target->insertMedium(medium.get(), false);
            ++queued;
            // A row counts half when queued and half when written. With 10 rows queued and 4 of
            // them unwritten this gives (20 - 4) / 2 = 8.
            if (progress) progress->setDone((2 * queued - unwritten(target)) / 2);
        }
    }

    if (stopped)
    {
        removeMediaAndWait(path, target, progress);
        return 1;
    }
    // Queued rows are not yet readable in the target, so counting them before the queue is empty
    // would give too few.
    while (unwritten(target) > 0)
    {
        if (cancelled(progress))
        {
            removeMediaAndWait(path, target, progress);
            return 1;
        }
        // Stays one below the total while the writer finishes: for 10 rows (20 - 1) / 2 = 9.
        if (progress) progress->setDone((2 * count - 1) / 2);
        Base::Thread::sleepMs(kPollMs);
    }
    if (progress) progress->setStage(DataBaseProgressHook::kVerifying);
    // Counts everything the target holds below the path, including rows that were there before the
    // copy.
    return target->countMedia(path, 0) == count ? 0 : 100;
}

int32 MediaDataBase::removeMediaAndWait(FPath* path, MediaDataBase* database, DataBaseProgressHook* progress)
{
    if (!database) return 0;
    database->removeMedia(path, false);
    if (progress)
    {
        progress->setStage(DataBaseProgressHook::kRollingBack);
        progress->setTotal(unwritten(database));
    }
    // The rollback does not look at the cancel flag: it is itself the answer to a cancel, and
    // returning early would leave the removal still queued.
    while (unwritten(database) > 0)
    {
        if (progress) progress->setDone(1);
        Base::Thread::sleepMs(kPollMs);
    }
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
