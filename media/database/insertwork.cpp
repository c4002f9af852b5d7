/*
 * Runs queued row writes for a medium: an insert, a rewrite of the row stored under its URL, or a
 * rewrite of the row with a given id. Every execute opens an access scope and stops if the service
 * is gone, then logs, then fetches the attributes and stops if there are none. The URL is fixed
 * when the item is made, but the attributes are fetched from the medium when the item runs.
 */
#include "media/database/insertwork.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/database/archivedcontentset.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/rebuiltrow.h"
#include "media/database/rowstatements.h"
#include "media/model/variantvalues.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass InsertWork::metaClassRecord("QmMedia::MediaService::InsertWork", nullptr, nullptr,
                                      &DataBaseWork::metaClassRecord);
MetaClass UpdateWork::metaClassRecord("QmMedia::MediaService::UpdateWork", nullptr, nullptr,
                                      &InsertWork::metaClassRecord);
MetaClass UpdateByIdWork::metaClassRecord("QmMedia::MediaService::UpdateByIdWork", nullptr, nullptr,
                                          &InsertWork::metaClassRecord);

InsertWork::InsertWork(const MediaUrl& url, IMedium* medium) : url(url), medium(medium) {}

IPath* InsertWork::getPath()
{
    return getMediumPath(medium.get());
}

void InsertWork::logRun(MediaBaseWriter* writer, const char8* className) const
{
    if (gLogLevel.load() > 3)
        logPrintf(writer->getLogWriter(), "DataBaseWork - %s::execute: %s\n", className,
                  url.getText().c_str());
}

IAttributes* InsertWork::writableAttributes() const
{
    IPath* path = getMediumPath(medium.get());
    FNPath* native = nullptr;
    if (path) FNPath::fromInterface(native, owned(queryInterfaceOf<IPath2>(path)).get());
    if (!native) return nullptr;
    // The native path serves only as a test. The conversion handed over a reference, which has to
    // be given back here.
    native->release();
    return medium ? medium->getAttributes() : nullptr;
}

void InsertWork::execute(MediaBaseWriter* writer)
{
    // The scope object lives until the method returns, so the table and statement calls below run
    // inside it.
    VarnholdAccess access;
    if (!access.isAlive()) return;
    logRun(writer, "InsertWork");
    IAttributes* attributes = writableAttributes();
    if (!attributes) return;
    // Must come before the insert, because it can change the attributes from which the row is
    // built.
    harmonizeContentSet(attributes, writer->getConnection());
    MediaTable* table = writer->getMediaTable();
    writer->getInsertStatement().insertRow(table->getColumns(), url, attributes);
    // Comes second because a rewrite needs a stored row: after a successful insert step the URL
    // has one, either new or left from before.
    if (rewriteStoredRow) rewriteRebuiltRow(writer, url, attributes);
}

void UpdateWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!access.isAlive()) return;
    logRun(writer, "UpdateWork");
    if (IAttributes* attributes = writableAttributes()) rewriteRebuiltRow(writer, url, attributes);
}

UpdateByIdWork::UpdateByIdWork(const MediaUrl& url, IMedium* medium, int64 rowId)
    : InsertWork(url, medium), rowId(rowId)
{
}

void UpdateByIdWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!access.isAlive()) return;
    logRun(writer, "UpdateByIdWork");
    // The id picks the row, so this item does not go through rewriteRebuiltRow, which works by
    // URL.
    if (IAttributes* attributes = writableAttributes())
        runUpdateById(writer->getUpdateByIdStatement(), writer->getMediaTable(), rowId, url, attributes);
}

} // namespace Quelmarsh::QmMedia::MediaService
