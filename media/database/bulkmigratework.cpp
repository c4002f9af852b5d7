/*
 * Imports the media list of a content root and keeps metadata that was stored for the same media
 * earlier. The document is parsed first, which also registers its declared attributes and adds
 * their columns; only then are the column lists taken and the statements prepared. Each medium is
 * then looked up in migrateList: a match gets the stored values and is written with every table
 * column, the others with the declared columns only. Matched entries leave migrateList during the
 * run.
 */
#include "media/database/bulkmigratework.h"

#include "framework/services/logentry.h"
#include "media/content/documents/medialistparser.h"
#include "media/database/bulkinsertmedialistparser.h"
#include "media/database/importdocument.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/nativemediumpath.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/variantvalues.h"
#include "media/service/varnholdaccess.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass BulkMigrateMetaDataWork::metaClassRecord("QmMedia::MediaService::BulkMigrateMetaDataWork", nullptr,
                                                   nullptr, &BulkInsertBase::metaClassRecord);

namespace
{

// Copies the stored values onto the new set with their stored flags, except the path,
// the name and the values the new installation owns.
void carryOver(IAttributes* stored, IAttributes* target)
{
    if (!stored || !target) return;
    for (int32 i = 0; i < stored->count(); ++i)
    {
        uint32 flags = 0;
        FVariant value;
        const char8* id = stored->getAt(i, flags, &value);
        if (!id || std::strcmp(id, "FilePath") == 0 || std::strcmp(id, "FileName") == 0) continue;
        // One shared bit is enough to skip the value; the target then keeps what the document
        // gave, if anything.
        if (flags & BulkMigrateMetaDataWork::kKeptFlags) continue;
        // Replaces a value of the same id that came from the document.
        target->set(id, value, flags);
    }
}

} // namespace

BulkMigrateMetaDataWork::BulkMigrateMetaDataWork(FPath* contentRoot, ITList<IMedium>* migrateList)
    : BulkInsertBase(contentRoot), migrateList(migrateList)
{
}

// Searches from the front and hands out each entry once. A second parsed medium with the same path
// finds nothing, unless the list holds that path twice, and is inserted like a new one.
IPtr<IMedium> BulkMigrateMetaDataWork::takeMigrated(IMedium* parsed)
{
    if (!migrateList) return nullptr;
    for (int32 i = 0; i < migrateList->size(); ++i)
    {
        // The own reference keeps the medium alive when removeItem drops the one of the list.
        IPtr<IMedium> stored = migrateList->at(i);
        if (stored && compareMediaPaths(stored.get(), parsed) == 0)
        {
            migrateList->removeItem(stored.get());
            return stored;
        }
    }
    return nullptr;
}

void BulkMigrateMetaDataWork::modifyDb(MediaBaseWriter* writer, MediaTable* table,
                                       Sqlite::Connection* connection)
{
    VarnholdAccess access;
    if (!access.isActive()) return;
    IPtr<ILogWriter> log = writer->getLogWriter();
    logPrintf(log, "DataBaseWork - BulkMigrateMetaDataWork::modifyDb - %s\n", rootText().c_str());
    if (!connection) return;
    ImportDocumentReader document(root, kMediaListDocument);
    if (!document.stream()) return;

    BulkInsertMediaListParser<MediaListParser> parser(document.stream(), access.attributeWriteAccess(), table,
                                                      connection);
    parser.setLogWriter(log);
    IPtr<ITList<IMedium>> media = owned(parser.parse());
    // The stream is no longer needed, but the parser is: collectImportColumns reads the declared
    // records from it.
    document.close();
    if (!media) return;

    ColumnList columns;
    if (!collectImportColumns(parser, access, columns)) return;
    prepare(columns, connection);
    // Read after the parse so that columns added by it are included. If the document declares A
    // and B and the table also has D, a stored D can only be written through this full list; the
    // narrower statement has no place for it.
    const ColumnList allColumns = table->getColumns();
    InsertStatement everyColumn;
    everyColumn.prepare(allColumns, connection);

    for (int32 i = 0; i < media->size(); ++i)
    {
        IMedium* parsed = media->at(i);
        if (!parsed) continue;
        IPtr<FNPath> path = nativeMediumPath(parsed);
        // A medium without a path passes this test, as there is nothing to compare, and is left
        // out before either insert.
        if (path && !liesInRoot(root, path.get()))
        {
            logPrintf(
                log,
                "DataBaseWork - BulkMigrateMetaDataWork::modifyDb - dropped, outside the content root: %s\n",
                path->toUtf8String().c_str());
            continue;
        }
        // Once all entries are matched the list is empty and the search is skipped.
        if (migrateList && migrateList->size() > 0)
        {
            if (IPtr<IMedium> stored = takeMigrated(parsed))
            {
                if (!path) continue;
                // Must come before insertRow, which reads the parsed medium's set: stored values
                // now lie over those of the document.
                carryOver(stored->getAttributes(), parsed->getAttributes());
                everyColumn.insertRow(allColumns, MediaUrl(path.get(), writer->getVolumes()),
                                      parsed->getAttributes());
                continue;
            }
        }
        if (path) insertRow(columns, MediaUrl(path.get(), writer->getVolumes()), parsed->getAttributes());
    }
    // After the statements are prepared the method has no early return, only continues in the
    // loop, so both are finalized whenever they were opened.
    finalize();
    everyColumn.finalize();
}

} // namespace Quelmarsh::QmMedia::MediaService
