#include "media/database/mediabase.h"
#include "media/database/nativemediumpath.h"

namespace Quelmarsh::QmMedia::MediaService
{

int32 MediaBase::insertMedia(IMedium* medium, bool report)
{
    if (!medium) return 1;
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
    Base::Thread::FReadGuard guard(lock);
    if (MediaDataBase* database = selectDatabase(folder)) database->notifyScanDone(folder);
}

void MediaBase::scheduleClientProceedNotification()
{
    if (IPtr<MediaDataBase> local = localDatabase) local->notifyClientProceed();
}

bool MediaBase::queueLocalRemoval(FPath* path)
{
    IPtr<MediaDataBase> local = localDatabase;
    return local && local->removeMedia(path, false) == 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
