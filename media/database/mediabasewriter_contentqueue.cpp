/*
 * Wraps patch file processing, content filter preparation and content set harmonization in work
 * items for the writer's queue, so the caller does not wait for them; the path check instead asks
 * the owner directly.
 */
#include "media/database/bulkrawprocesspatchfiles.h"
#include "media/database/clientcontentfilterwork.h"
#include "media/database/contentsetharmonizationwork.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediabasewriterowner.h"

namespace Quelmarsh::QmMedia::MediaService
{

void MediaBaseWriter::queuePatchFiles(FPath* contentRoot, int32 updateKind)
{
    addWork(new BulkRawProcessPatchFiles(contentRoot, updateKind));
}

void MediaBaseWriter::queueClientContentFilterPreparation(const char8* clientName, FUnknown* contentPaths)
{
    addWork(new ClientContentFilterPreparationWork(clientName, contentPaths));
}

void MediaBaseWriter::queueContentSetHarmonization()
{
    addWork(new ContentSetHarmonizationWork);
}

bool MediaBaseWriter::coversPath(FPath* path) const
{
    // Without an owner or a path nothing counts as covered.
    return owner && path && owner->coversPath(path);
}

} // namespace Quelmarsh::QmMedia::MediaService
