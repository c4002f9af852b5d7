/*
 * Inserts a list of media as rows within the writer's batch. Each medium's file path is taken from
 * its attribute set, turned into a native path and then, with the writer's volumes, into the URL
 * of the row. The writer's own insert statement stores it with the attributes. A medium that fails
 * one of these steps is skipped and the rest go on.
 */
#include "media/database/bulkinsertmedialistwork.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/model/imedium.h"
#include "media/model/variantvalues.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass BulkInsertMediaListWork::metaClassRecord("QmMedia::MediaService::BulkInsertMediaListWork", nullptr,
                                                   nullptr, &BulkInsertBase::metaClassRecord);

BulkInsertMediaListWork::BulkInsertMediaListWork(ITConstList<IMedium>* media) : media(media) {}

void BulkInsertMediaListWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!access.isActive() || !media) return;
    logPrintf(writer->getLogWriter(), "DataBaseWork - BulkInsertMediaListWork::execute ------------\n");

    // Taken once, so each row of the run is bound against the same list of columns.
    const ColumnList columns = writer->getMediaTable()->getColumns();
    const int32 count = media->size();
    for (int32 i = 0; i < count; ++i)
    {
        IMedium* medium = media->at(i);
        IAttributes* attributes = medium ? medium->getAttributes() : nullptr;
        IPath* path = attributes ? attributesFilePath(attributes) : nullptr;
        if (!path) continue;
        FNPath* native = nullptr;
        FNPath::fromInterface(native, owned(queryInterfaceOf<IPath2>(path)).get());
        if (!native) continue;
        const MediaUrl url(native, writer->getVolumes());
        // The reference from fromInterface belongs to this loop. It is given back only after the
        // URL has been built from the path, and no exit lies between the null test and this call.
        native->release();
        writer->getInsertStatement().insertRow(columns, url, attributes);
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
