/*
 * Changes attributes of stored rows in two ways. UpdateAttributesWork reads one row into its proxy
 * medium, merges the change and writes the row back, so getMedium shows the merged values after
 * the run. BulkUpdateAttributesWork reads nothing: it builds one UPDATE text and runs it for a URL
 * and the rows below it. The first runs while the service is alive, the second needs it to be
 * active.
 */
#include "media/database/attributeupdatework.h"

#include "framework/filesystem/paths/fpath.h"
#include "framework/services/logentry.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/rebuiltrow.h"
#include "media/database/rowstatements.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/attributecopy.h"
#include "media/model/proxymedium.h"
#include "media/model/variantvalues.h"
#include "media/service/varnholdaccess.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass UpdateAttributesWork::metaClassRecord("QmMedia::MediaService::UpdateAttributesWork", nullptr,
                                                nullptr, &DataBaseWork::metaClassRecord);
MetaClass BulkUpdateAttributesWork::metaClassRecord("QmMedia::MediaService::BulkUpdateAttributesWork",
                                                    nullptr, nullptr, &DataBaseWork::metaClassRecord);

UpdateAttributesWork::UpdateAttributesWork(const MediaUrl& url, FPath* path, IAttributes* changed)
    : url(url), changed(changed),
      medium(owned<IMedium>(ProxyMedium::createWithPath(path ? path->asInterface() : nullptr, nullptr)))
{
}

// The path is kept only inside the proxy medium, so it is asked for it.
IPath* UpdateAttributesWork::getPath()
{
    return getMediumPath(medium.get());
}

void UpdateAttributesWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!access.isAlive()) return;
    if (gLogLevel.load() > 3)
        logPrintf(writer->getLogWriter().get(), "DataBaseWork - UpdateAttributesWork::execute: %s\n",
                  url.getText().c_str());
    // This is the medium's own set, so what is read and merged here is also what observers find in
    // the medium.
    IAttributes* row = medium->getAttributes();
    MediaTable* table = writer->getMediaTable();
    if (!row || !table) return;
    // The stored values must come first and the change on top. With A=1 and B=2 stored and a
    // change of B=3, the row written is A=1, B=3; in the reverse order the stored B would win
    // again.
    readStoredRow(writer, url, row);
    syncAttributes(changed.get(), row, kSyncAddFromSource);
    runUpdateByUrl(writer->getUpdateStatement(), table, url, row);
}

BulkUpdateAttributesWork::BulkUpdateAttributesWork(const MediaUrl& url, IAttributes* attributes)
    : url(url), attributes(attributes)
{
}

void BulkUpdateAttributesWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!access.isActive()) return;
    const IPtr<ILogWriter> log = writer->getLogWriter();
    logPrintf(log.get(), "DataBaseWork - BulkUpdateAttributesWork::execute ------------\n");
    std::string sql;
    // An UPDATE without assignments is no statement: nothing to set, nothing to run.
    if (bulkUpdateSql(attributes.get(), access.attributeAccess(), sql) == 0) return;
    if (gLogLevel.load() > 3) logPrintf(log.get(), "%s", sql.c_str());
    // A copy, since toGlobChildren alters the object: the plain URL binds the row itself, the
    // pattern the rows below it.
    MediaUrl children = url;
    children.toGlobChildren(true);
    // Looked up by the SQL text, which contains the values but not the URLs. The same change on
    // another URL can therefore reuse the statement, while other values need a new one.
    Sqlite::Statement* update = writer->getCachedStatement(sql);
    if (!update) return;
    update->bindText(1, url.getText().c_str());
    update->bindText(2, children.getText().c_str());
    update->execute();
}

} // namespace Quelmarsh::QmMedia::MediaService
