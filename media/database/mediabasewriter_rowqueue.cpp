/*
 * Turns requests to change rows, attributes and volumes, and notices about scans and clients, into
 * work items for the writer thread. Paths are resolved to a MediaUrl when the request is queued,
 * not when the item runs, so the volume records must be known by then. Requests that carry a
 * report flag set it on the item before handing it to addWork.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/addvolumework.h"
#include "media/database/attributecolumnwork.h"
#include "media/database/attributeupdatework.h"
#include "media/database/insertwork.h"
#include "media/database/mediabasewriter.h"
#include "media/database/nativemediumpath.h"
#include "media/database/notificationwork.h"
#include "media/database/removemovework.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia::MediaService
{

void MediaBaseWriter::queueInsert(IMedium* medium, bool report)
{
    IPtr<FNPath> path = nativeMediumPath(medium);
    // A medium without a path has no URL to find its row by, so the request is dropped.
    if (!path) return;
    // The newest values of the path win: what is queued for it goes, and an update
    // that goes leaves its rewrite to the insert.
    const bool rewrites = dropQueuedInserts(path->asInterface());
    auto* item = new InsertWork(MediaUrl(path.get(), getVolumes()), medium);
    item->setReportChange(report);
    // Set before addWork, since the writer thread may run the item as soon as it is queued.
    item->setRewritesStoredRow(rewrites);
    addWork(item);
}

void MediaBaseWriter::queueUpdate(IMedium* medium, bool report)
{
    IPtr<FNPath> path = nativeMediumPath(medium);
    if (!path) return;
    auto* item = new UpdateWork(MediaUrl(path.get(), getVolumes()), medium);
    item->setReportChange(report);
    addWork(item);
}

void MediaBaseWriter::queueUpdateById(int64 rowId, IMedium* medium)
{
    IPtr<FNPath> path = nativeMediumPath(medium);
    if (!path) return;
    // No report flag is passed on, so the item keeps the one its class starts with.
    addWork(new UpdateByIdWork(MediaUrl(path.get(), getVolumes()), medium, rowId));
}

void MediaBaseWriter::queueUpdateAttributes(FPath* path, IAttributes* attributes, bool report)
{
    auto* item = new UpdateAttributesWork(MediaUrl(path, getVolumes()), path, attributes);
    item->setReportChange(report);
    addWork(item);
}

void MediaBaseWriter::queueBulkUpdateAttributes(FPath* path, IAttributes* attributes)
{
    addWork(new BulkUpdateAttributesWork(MediaUrl(path, getVolumes()), attributes));
}

void MediaBaseWriter::queueRemove(FPath* path, bool report)
{
    auto* item = new RemoveWork(MediaUrl(path, getVolumes()), path);
    item->setReportChange(report);
    addWork(item);
}

void MediaBaseWriter::queueMove(FPath* source, FPath* target, bool report)
{
    auto* item = new MoveWork(MediaUrl(source, getVolumes()), MediaUrl(target, getVolumes()), source, target);
    item->setReportChange(report);
    addWork(item);
}

void MediaBaseWriter::queueAddAttribute(IAttributeRecord* record)
{
    addWork(new AddAttributeWork(record));
}

void MediaBaseWriter::queueRemoveAttribute(const char8* attributeId)
{
    addWork(new RemoveAttributeWork(attributeId));
}

void MediaBaseWriter::queueRenameAttribute(IAttributeRecord* record)
{
    addWork(new RenameAttributeWork(record));
}

void MediaBaseWriter::queueAddVolume(Volume* volume)
{
    addWork(new AddVolumeWork(volume));
}

void MediaBaseWriter::queueScanDone(FPath* folder)
{
    addWork(new ScanDoneNotificationWork(MediaUrl(folder, getVolumes()), folder));
}

void MediaBaseWriter::queueFolderWritten(const std::string& folder, uint64 scanStart)
{
    addWork(new FolderWrittenWork(folder, scanStart));
}

// The list has no lock of its own and the commit code reads and empties it, so call this on the
// writer thread while the transaction with the folder's rows is open. A commit passes the entries
// to the owner; a lost transaction drops them.
void MediaBaseWriter::noteFolderWritten(const std::string& folder, uint64 scanStart)
{
    writtenFolders.emplace_back(folder, scanStart);
}

void MediaBaseWriter::queueClientProceedNotification()
{
    addWork(new ClientProceedNotificationWork());
}

} // namespace Quelmarsh::QmMedia::MediaService
