#include "media/database/mediadatabase.h"

namespace Quelmarsh::QmMedia::MediaService
{

int32 MediaDataBase::insertMedium(IMedium* medium, bool report)
{
    if (writer) writer->queueInsert(medium, report);
    return 0;
}

int32 MediaDataBase::updateMedium(IMedium* medium, bool report)
{
    if (writer) writer->queueUpdate(medium, report);
    return 0;
}

int32 MediaDataBase::updateAttributes(FPath* path, IAttributes* attributes, bool report)
{
    if (writer) writer->queueUpdateAttributes(path, attributes, report);
    return 0;
}

int32 MediaDataBase::bulkUpdateAttributes(FPath* path, IAttributes* attributes)
{
    if (writer) writer->queueBulkUpdateAttributes(path, attributes);
    return 0;
}

int32 MediaDataBase::removeMedia(FPath* path, bool report)
{
    if (!path || !coversPath(path)) return 1;
    if (writer) writer->queueRemove(path, report);
    return 0;
}

int32 MediaDataBase::moveMedia(FPath* source, FPath* target, bool report)
{
    if (writer) writer->queueMove(source, target, report);
    return 0;
}

void MediaDataBase::notifyScanDone(FPath* folder)
{
    if (writer) writer->queueScanDone(folder);
}

void MediaDataBase::notifyClientProceed()
{
    if (writer) writer->queueClientProceedNotification();
}

void MediaDataBase::processPatchFiles(FPath* contentRoot, int32 updateKind)
{
    if (writer) writer->queuePatchFiles(contentRoot, updateKind);
}

int32 MediaDataBase::prepareClientContentFilter(const char8* clientName, FUnknown* contentPaths)
{
    if (writer) writer->queueClientContentFilterPreparation(clientName, contentPaths);
    return 0;
}

int32 MediaDataBase::harmonizeContentSets()
{
    if (writer) writer->queueContentSetHarmonization();
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
