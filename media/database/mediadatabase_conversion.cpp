/*
 * Texts stored in an uncertain code page are re-read here and written back through the writer.
 * convertDatabase first drops what lies below missing volume roots, then lets convertMediaTable
 * walk the remaining rows and queue an update or a removal for them, and finally polls until the
 * writer is done. The calling thread only reads and waits, so it blocks for the whole conversion.
 */
#include "base/fthread.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediadatabase.h"
#include "media/database/mediatable.h"
#include "media/database/pooledtransaction.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/proxymedium.h"
#include "media/service/varnholdaccess.h"
#include "media/service/volume.h"

#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kPollMs = 100;
constexpr int32 kStatusEvery = 1000;

bool pathExists(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    return path->isFile() ? files->exists(path) : files->folderExists(path);
}

} // namespace

void MediaDataBase::showStatus(const char16* text)
{
    VarnholdAccess access;
    access.updateSplashText(text);
}

bool MediaDataBase::convertDatabase()
{
    if (!needsConversion) return true;
    {
        // The scope ends the access right after the check, so it is not held through the long
        // waits below.
        VarnholdAccess access;
        if (!access.isActive()) return false;
    }
    if (!writer) return false;
    showStatus(u"Updating Varnhold Database...");

    // Collected under volumeLock but queued after it is released, so the writer is not called with
    // the lock held. The list's references keep the roots alive in between.
    std::vector<IPtr<FPath>> missingRoots;
    {
        Base::Thread::FGuard guard(volumeLock);
        for (auto& [key, volume] : volumes)
            if (FPath* root = volume->getRoot(); root && !FNFileSystem::instance()->folderExists(root))
                missingRoots.emplace_back(root);
    }
    for (const IPtr<FPath>& root : missingRoots)
        writer->queueRemove(root.get(), false);
    // Waiting here spares the pass over the table from testing those rows path by path.
    while (writer->queueCount(false) > 0)
    {
        showStatus(u"Updating Varnhold Database: removing missing drives...");
        Base::Thread::sleepMs(kPollMs);
    }

    const int32 total = convertMediaTable();
    for (int32 queued = writer->queueCount(false); queued > 0; queued = writer->queueCount(false))
    {
        String status;
        // With 500 rows counted and 120 still waiting, this shows item 380 / 500.
        status.printf(u"Updating Varnhold Database: writing item %i / %i", total - queued, total);
        showStatus(status.text16());
        Base::Thread::sleepMs(kPollMs);
    }
    showStatus(u"Updating Varnhold Database: commiting...");
    while (writer->queueCount(true) > 0)
        Base::Thread::sleepMs(kPollMs);
    showStatus(u"Updating Varnhold Database finished.");
    // Done once: a second call finds nothing due.
    needsConversion = false;
    return true;
}

int32 MediaDataBase::convertMediaTable()
{
    if (!database || !writer) return 1;
    // Observers stay as they are until the rows are read and the transaction ends.
    Base::Thread::FGuard observerGuard(observers.getLock());
    // Locals are destroyed in reverse order, so the query ends first, then this transaction, and
    // the observers' lock is released last.
    PooledTransaction transaction(database, false);
    if (!transaction) return 1;

    MediaTable::ColumnsReader columns(*mediaTable);
    String selectList;
    mediaTable->selectColumns(selectList);
    const std::string sql = std::string("SELECT ") + Sqlite::utf8Copy(selectList).text8() + " FROM media";
    Sqlite::Query query(transaction.get(), sql.c_str(), true);
    // The file's own code page is tried first and the other is the fallback: with textsAreUtf8
    // false, a row is read as kCP_Default and then as kCP_Utf8.
    const uint32 storedCodePage = textsAreUtf8 ? kCP_Utf8 : kCP_Default;
    const uint32 otherCodePage = textsAreUtf8 ? kCP_Default : kCP_Utf8;
    int32 count = 0;
    while (query.step())
    {
        const int64 rowId = query.getInt64(0);
        uint32 codePage = storedCodePage;
        IPtr<FNPath> rowPath = owned(mediaTable->pathFromRow(query, codePage));
        if (!rowPath) continue;
        // Existence on disk decides which reading of the stored path is right. A row is removed
        // only when neither reading leads to a file or folder; one whose path cannot be built is
        // skipped and not counted.
        if (!pathExists(rowPath.get()))
        {
            IPtr<FNPath> other = owned(mediaTable->pathFromRow(query, otherCodePage));
            if (!other) continue;
            if (!pathExists(other.get()))
            {
                // Removed by the reading in UTF-8: the only one whose URL can be the
                // stored text, so the row really goes.
                writer->queueRemove(textsAreUtf8 ? rowPath.get() : other.get(), false);
                ++count;
                continue;
            }
            rowPath = other;
            codePage = otherCodePage;
        }
        // The attributes are read in the code page that produced the existing path, so path and
        // texts of the row agree.
        auto medium = owned(ProxyMedium::createWithPath(rowPath->asInterface(), nullptr));
        mediaTable->readAttributes(query, medium->getAttributes(), codePage);
        // Observers see the medium before it is queued, so what they set on it can go into the
        // same update. Folders are not shown to them.
        if (rowPath->isFile())
            observers.forEach(
                [&medium](const auto& entry)
                {
                    entry.element->onDataBaseServiceTask(medium.get());
                    return false;
                });
        // Keyed by row id, because the path may now read differently from the stored text and
        // could miss its own row.
        writer->queueUpdateById(rowId, medium.get());
        // Removed rows raise the count too but leave the loop earlier, so no status appears when
        // the 1000th item is a removal.
        if (++count % kStatusEvery == 0)
        {
            String status;
            status.printf(u"Updating Varnhold Database: updating item %i", count);
            showStatus(status.text16());
        }
    }
    return count;
}

} // namespace Quelmarsh::QmMedia::MediaService
