#include "media/database/mediabase.h"

#include "framework/filesystem/paths/fnpath.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The native form of the medium's "FilePath"; null when it has none.
IPtr<FNPath> filePathOf(IMedium* medium)
{
    FNPath* native = nullptr;
    FNPath::fromInterface(native, static_cast<IPath2*>(getMediumPath(medium)));
    return owned(native);
}

} // namespace

int32 MediaBase::insertMedia(IMedium* medium, bool report)
{
    IPtr<FNPath> path = filePathOf(medium);
    if (!path) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* chosen = selectDatabase(path.get());
    return chosen ? chosen->insertMedium(medium, report) : 1;
}

int32 MediaBase::updateMedium(IMedium* medium, bool report)
{
    IPtr<FNPath> path = filePathOf(medium);
    if (!path) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* chosen = selectDatabase(path.get());
    return chosen ? chosen->updateMedium(medium, report) : 1;
}

int32 MediaBase::updateAttributes(FPath* path, IAttributes* attributes, bool report)
{
    if (!path || !attributes) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* chosen = selectDatabase(path);
    return chosen ? chosen->updateAttributes(path, attributes, report) : 1;
}

int32 MediaBase::bulkUpdateAttributes(FPath* path, IAttributes* attributes)
{
    if (!path || !attributes) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* chosen = selectDatabase(path);
    return chosen ? chosen->bulkUpdateAttributes(path, attributes) : 1;
}

int32 MediaBase::removeMedia(FPath* path, bool report)
{
    Base::Thread::FReadGuard guard(lock);
    int32 result = 0;
    for (const IPtr<MediaDataBase>& database : coveringDatabases)
        if (database->removeMedia(path, report) != 0) result = 1;
    return result;
}

bool MediaBase::queueLocalRemoval(FPath* path)
{
    IPtr<MediaDataBase> local = localDatabase;
    IDatabaseWriter* writer = local ? local->getWriter() : nullptr;
    if (!writer || !local->coversPath(path)) return false;
    writer->queueRemove(path, false);
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
