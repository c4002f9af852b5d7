/*
 * Applies the queued changes to the attribute columns of the media table. Each modifyDb checks
 * that the service is alive, logs the attribute and passes the change to the matching MediaTable
 * method on the connection it was given. The log line comes before the test for table and
 * connection, so it does not prove that the change was made.
 */
#include "media/database/attributecolumnwork.h"

#include "framework/services/logentry.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass AddAttributeWork::metaClassRecord("QmMedia::MediaService::AddAttributeWork", nullptr, nullptr,
                                            &DataBaseWork::metaClassRecord);
MetaClass RemoveAttributeWork::metaClassRecord("QmMedia::MediaService::RemoveAttributeWork", nullptr, nullptr,
                                               &DataBaseWork::metaClassRecord);
MetaClass RenameAttributeWork::metaClassRecord("QmMedia::MediaService::RenameAttributeWork", nullptr, nullptr,
                                               &DataBaseWork::metaClassRecord);

namespace
{

// The access object lives only for this check, so the table change that follows runs without it.
bool serviceAlive()
{
    VarnholdAccess access;
    return access.isAlive();
}

// Keeps a null id away from the %s of the log call. The record itself must not be null, which the
// callers test first.
const char8* idOrError(IAttributeRecord* record)
{
    const char8* id = record->getName();
    return id ? id : "empty - ERROR";
}

} // namespace

void AddAttributeWork::modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection)
{
    if (!record || !serviceAlive()) return;
    logPrintf(writer->getLogWriter().get(), "DataBaseWork - AddAttributeWork::modifyDb: AttrId: %s\n",
              idOrError(record.get()));
    if (connection && table) table->addColumn(connection, record.get());
}

void RemoveAttributeWork::modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection)
{
    // There is no record to test, as the item owns a copy of the id text; an id given as null
    // arrives here as empty text.
    if (!serviceAlive()) return;
    logPrintf(writer->getLogWriter().get(), "DataBaseWork - RemoveAttributeWork::modifyDb: %s\n",
              attributeId.c_str());
    if (connection && table) table->removeAttribute(connection, attributeId.c_str());
}

void RenameAttributeWork::modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection)
{
    if (!record || !serviceAlive()) return;
    logPrintf(writer->getLogWriter().get(), "DataBaseWork - RenameAttributeWork::modifyDb: %s\n",
              idOrError(record.get()));
    // The table gets the record itself, which the item has kept by reference since it was created,
    // not a copy of the name.
    if (connection && table) table->renameAttribute(connection, record.get());
}

} // namespace Quelmarsh::QmMedia::MediaService
