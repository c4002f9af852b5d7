/*
 * Routes each change to the database responsible for it. Calls about one path or medium choose a
 * database with selectDatabase under the read lock and return 1 if there is none; removals and
 * client filters go to all covering databases instead. Some notifications and patch work must
 * reach the observers even with no database to queue them, and reportWithoutDatabase delivers
 * those directly.
 */
#include "media/database/mediabase.h"

#include "media/database/bulkrawprocesspatchfiles.h"
#include "media/database/nativemediumpath.h"
#include "media/database/notificationwork.h"
#include "media/model/listadapter.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia::MediaService
{

int32 MediaBase::insertMedia(IMedium* medium, bool report)
{
    if (!medium) return 1;
    // The path is worked out before locking; it serves only to choose the database, which gets the
    // medium itself.
    IPtr<FNPath> path = nativeMediumPath(medium);
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(path);
    return database ? database->insertMedium(medium, report) : 1;
}

int32 MediaBase::updateMedium(IMedium* medium, bool report)
{
    if (!medium) return 1;
    IPtr<FNPath> path = nativeMediumPath(medium);
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(path);
    return database ? database->updateMedium(medium, report) : 1;
}

int32 MediaBase::updateAttributes(FPath* path, IAttributes* attributes, bool report)
{
    if (!path || !attributes) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(path);
    return database ? database->updateAttributes(path, attributes, report) : 1;
}

int32 MediaBase::bulkUpdateAttributes(FPath* path, IAttributes* attributes)
{
    if (!path || !attributes) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(path);
    return database ? database->bulkUpdateAttributes(path, attributes) : 1;
}

// A failure does not stop the loop: the remaining databases are still asked, and the result is 1
// if one or more failed.
int32 MediaBase::removeMedia(FPath* path, bool report)
{
    Base::Thread::FReadGuard guard(lock);
    int32 result = 0;
    // Each database takes only what it covers; every one of them is asked.
    for (const auto& database : coveringDatabases)
        if (database->removeMedia(path, report) != 0) result = 1;
    return result;
}

void MediaBase::notifyScanDone(FPath* folder)
{
    if (!folder) return;
    {
        Base::Thread::FReadGuard guard(lock);
        if (MediaDataBase* database = selectDatabase(folder))
        {
            database->notifyScanDone(folder);
            return;
        }
    }
    // Reached only after the block above has released the lock, so the observers are called
    // without it.
    reportWithoutDatabase(new ScanDoneNotificationWork(MediaUrl(folder, nullptr), folder));
}

// With no database for the folder there is no queue to confirm, and the call does nothing.
void MediaBase::confirmScanQueued(FPath* folder, uint64 scanStart)
{
    if (!folder) return;
    Base::Thread::FReadGuard guard(lock);
    if (MediaDataBase* database = selectDatabase(folder))
        database->confirmScanQueued(folder->toUtf8String(), scanStart);
}

void MediaBase::scheduleClientProceedNotification()
{
    // The local pointer holds a reference, so the database stays alive through the call even if
    // the member is cleared meanwhile.
    if (IPtr<MediaDataBase> local = localDatabase)
        local->notifyClientProceed();
    else
        reportWithoutDatabase(new ClientProceedNotificationWork);
}

void MediaBase::processPatchFiles(FPath* contentRoot, int32 updateKind)
{
    if (IPtr<MediaDataBase> local = localDatabase)
        local->processPatchFiles(contentRoot, updateKind);
    else if (contentRoot)
        reportWithoutDatabase(new BulkRawProcessPatchFiles(contentRoot, updateKind));
}

// Takes ownership of the work item, so callers pass a fresh one and must not touch it afterwards.
// The observers are called on the calling thread, before this returns.
void MediaBase::reportWithoutDatabase(DataBaseWork* made)
{
    IPtr<DataBaseWork> item = owned(made);
    auto changes = owned(new ListAdapter<IDataBaseChangeItem>);
    changes->addItem(static_cast<IDataBaseChangeItem*>(item.get()));
    observers.forEach(
        [&changes](const auto& entry)
        {
            entry.element->onWorkDone(changes.get());
            return false;
        });
}

int32 MediaBase::prepareClientContentFilter(const char8* clientName, FUnknown* contentPaths)
{
    // The list is copied under the lock and walked without it: queueing must not hold
    // off a mount, and a mount must not change the list under the walk.
    DatabaseList covering;
    {
        Base::Thread::FReadGuard guard(lock);
        covering = coveringDatabases;
    }
    for (const auto& database : covering)
    {
        database->prepareClientContentFilter(clientName, contentPaths);
        // Called once per database, so two covering databases give two calls, and none gives no
        // call.
        VarnholdState::instance().onPostPatcherTasksTriggered();
    }
    return 0;
}

int32 MediaBase::harmonizeContentSets()
{
    if (IPtr<MediaDataBase> local = localDatabase) local->harmonizeContentSets();
    return 0;
}

// False both when there is no local database and when it turns the removal down;
// confirmVolumeDatabase mounts a volume with duplicates only on true.
bool MediaBase::queueLocalRemoval(FPath* path)
{
    IPtr<MediaDataBase> local = localDatabase;
    return local && local->removeMedia(path, false) == 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
