/*
 * Imports the media list of a content root into the media table in two runs of one queued work
 * item. The first run parses the list and keeps the parser and the entries as members; the second
 * turns them into rows. There an entry inside the root is looked up by path in an index of the
 * stored media: a hit leaves the index and gets an UPDATE, a miss gets an INSERT, and whatever is
 * still indexed at the end is deleted. Both runs need the same object, since the second works only
 * on what the first left in it.
 */
#include "media/database/bulkrawimportwork.h"

#include "framework/filesystem/archives/archiveurls.h"
#include "framework/services/logentry.h"
#include "media/content/documents/attributemigratorimp.h"
#include "media/database/importdocument.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/nativemediumpath.h"
#include "media/database/rawentrylocation.h"
#include "media/database/rowstatements.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/imedium.h"
#include "media/model/listadapter.h"
#include "media/model/variantvalues.h"
#include "media/service/varnholdaccess.h"

#include <charconv>
#include <cstring>
#include <optional>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass BulkInsertTwoPass::metaClassRecord("QmMedia::MediaService::BulkInsertTwoPass", nullptr, nullptr,
                                             &BulkInsertBase::metaClassRecord);
MetaClass BulkInsertRawMetaDataWork::metaClassRecord("QmMedia::MediaService::BulkInsertRawMetaDataWork",
                                                     nullptr, nullptr, &BulkInsertTwoPass::metaClassRecord);

namespace
{

constexpr int64 kWritableFlag = 0x2;
// Has every bit set, so a test for kWritableFlag alone would succeed on it; compare with this
// value first.
constexpr int64 kNoFlags = -1;

// The text a value is written as; nothing for an empty or object value.
std::optional<std::string> valueText(const FVariant& value)
{
    // An empty string still yields a text, while an empty variant yields none; updateStored binds
    // the first as text and the second as NULL.
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return std::to_string(value.getInt());
    case FVariant::kFloat:
    {
        char buffer[32];
        // to_chars gives the shortest text that reads back as the same number (0.1 becomes "0.1",
        // not "0.100000"), ignores the locale and writes no terminating zero, hence the string
        // made from the range. Even a double needs at most 24 characters, so the buffer suffices.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.getFloat()).ptr;
        return std::string(buffer, end);
    }
    case FVariant::kString8:
        return std::string(value.getString8());
    case FVariant::kString16:
    {
        String text(value.getString16());
        text.toMultiByte(kCP_Utf8);
        return std::string(text.isEmpty() ? "" : text.text8());
    }
    default:
        return std::nullopt;
    }
}

// The id must match exactly, letter case included; a null record matches nothing.
bool isId(IAttributeRecord* record, const char8* id)
{
    return record && std::strcmp(record->getName(), id) == 0;
}

// Linear search that answers the first match, or null when the list has no such column.
IPtr<IAttributeRecord> columnOf(const ColumnList& columns, const char8* id)
{
    for (const auto& record : columns)
        if (isId(record.get(), id)) return record;
    return nullptr;
}

} // namespace

// Two passes ---------------------------------------------------------------------

void BulkInsertTwoPass::modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection)
{
    if (!firstPassDone)
    {
        prepareModifyDb(writer, table, connection);
        // Set only once the preparation has returned, and before the item is queued again, so that
        // the next run takes the other branch.
        firstPassDone = 1;
        // The writer releases its reference once this pass is committed.
        addRef();
        writer->addWork(this);
        return;
    }
    performModifyDb(writer, table, connection);
    // Comes last: if the second pass throws, getChangeKind still answers kChangeNone.
    done = 1;
}

// The raw import ------------------------------------------------------------------

BulkInsertRawMetaDataWork::BulkInsertRawMetaDataWork(FPath* contentRoot, ITList<IMedium>* existing)
    : BulkInsertTwoPass(contentRoot), existing(existing)
{
}

BulkInsertRawMetaDataWork::~BulkInsertRawMetaDataWork() = default;

// Being a destructor, it also covers the early returns of performModifyDb. It holds a plain
// reference and pointer, so it has to be declared after the log writer it uses, to be destroyed
// before it.
BulkInsertRawMetaDataWork::ErrorReporter::~ErrorReporter()
{
    if (work.getErrorText().empty()) return;
    logPrintf(writer, "BulkInsertRawMetaDataWork::performModifyDb - %s - Error: %s\n",
              work.rootLogText.c_str(), work.getErrorText().c_str());
}

// Leaves its result in parser and entries. On a failure before the parser is made, parser stays
// null, which makes the second pass stop early; an error text set here is logged by that pass.
void BulkInsertRawMetaDataWork::prepareModifyDb(MediaBaseWriter* writer, MediaTable* table,
                                                Sqlite::Connection* connection)
{
    VarnholdAccess access;
    if (!access.isActive()) return;
    IPtr<ILogWriter> log = writer->getLogWriter();
    // Stored before the checks below, so the second pass can name the root in its log even when
    // this one fails.
    rootLogText = rootText();
    logPrintf(log, "BulkInsertRawMetaDataWork::prepareModifyDb - '%s'\n", rootLogText.c_str());
    if (!connection)
    {
        setErrorText("connection == nullptr");
        return;
    }
    ImportDocumentReader document(root, kMediaListDocument);
    if (!document.stream())
    {
        logPrintf(log, "BulkInsertRawMetaDataWork::prepareModifyDb - '%s': ERROR reading media list.\n",
                  rootLogText.c_str());
        setErrorText("stream == nullptr");
        return;
    }
    // Table and connection go to the parser because it creates columns while parsing; they have to
    // exist before the second pass builds its INSERT from them.
    parser = std::make_unique<Parser>(document.stream(), access.attributeWriteAccess(), table, connection);
    parser->setLogWriter(log);
    entries = parser->parse();
    if (!entries || entries->empty())
        logPrintf(log, "BulkInsertRawMetaDataWork::prepareModifyDb - '%s': ERROR parsing media list.\n",
                  rootLogText.c_str());
}

// Order matters here: the columns are collected first, the INSERT is prepared from them, the
// stored media are indexed, and only after all entries are handled are the leftovers deleted. A
// bad entry is logged and skipped; a failure before the loop ends the pass.
void BulkInsertRawMetaDataWork::performModifyDb(MediaBaseWriter* writer, MediaTable* table,
                                                Sqlite::Connection* connection)
{
    VarnholdAccess access;
    if (!access.isActive()) return;
    IPtr<ILogWriter> log = writer->getLogWriter();
    logPrintf(log, "BulkInsertRawMetaDataWork::performModifyDb - %s\n", rootLogText.c_str());
    // Created ahead of the parser check, so that an error text left by the first pass is logged as
    // well.
    ErrorReporter reporter(*this, log);
    if (!parser) return;

    // The access the parser was made with came from a VarnholdAccess that ended with the first
    // pass, so it gets the current one.
    parser->setWriteAccess(access.attributeWriteAccess());
    ColumnList columns;
    if (!collectImportColumns(*parser, access, columns))
    {
        setErrorText("cols == nullptr");
        return;
    }
    if (statement)
    {
        setErrorText("statement != nullptr");
        return;
    }
    prepare(columns, connection);
    if (!statement || !statement->isConnectionValid())
    {
        setErrorText("\"BulkInsertRawMetaDataWork::modifyDb\" && !statement->isConnectionValid ()");
        return;
    }
    if (!statement->isStmtValid())
    {
        setErrorText("\"BulkInsertRawMetaDataWork::modifyDb\" && !statement->isStmtValid ()");
        releaseStatement();
        return;
    }

    // Looked up in the list before the entries can make it longer.
    const IPtr<IAttributeRecord> typeRecord = columnOf(columns, "MediaType");
    const IPtr<IAttributeRecord> fileNameRecord = columnOf(columns, "FileName");
    if (entries)
    {
        // Each stored medium is looked for once per entry: an ordered index, not the list.
        StoredMedia stored = indexExisting();
        for (const auto& entry : *entries)
        {
            if (!entry) continue;
            RawEntryLocation location = RawEntryLocation::make(writer->getVolumes(), *entry, typeRecord.get(),
                                                               fileNameRecord.get(), root);
            if (!location.path)
            {
                setErrorText("no url value");
                logPrintf(log, "BulkInsertRawMetaDataWork::modifyDb - %s - Item Error: %s\n",
                          rootLogText.c_str(), getErrorText().c_str());
                // The error text stays set, so the last one is logged again by the reporter when
                // the pass ends.
                continue;
            }
            if (location.outside)
            {
                logPrintf(
                    log, "BulkInsertRawMetaDataWork::modifyDb - %s - dropped, outside the content root: %s\n",
                    rootLogText.c_str(), location.path->toUtf8String().c_str());
                continue;
            }
            if (auto found = stored.find(ArchiveUrls::fullTextOf(*location.path)); found != stored.end())
            {
                // Taking the medium out marks it as named; left in, its row would be updated here
                // and then removed by deleteUnnamed.
                stored.erase(found);
                updateStored(connection, location.url, *entry);
                continue;
            }
            // Added only on the way to the INSERT; entries of stored media have left the loop body
            // by now, so their UPDATE never sees this value.
            entry->push_back(location.fileName);
            if (!insertEntry(columns, table, connection, location.url, *entry))
                logPrintf(log, "BulkInsertRawMetaDataWork::modifyDb - %s - Item Error: %s\n",
                          rootLogText.c_str(), getErrorText().c_str());
        }
        // Inside the check for entries: with no parsed list at all, every indexed medium would
        // look unnamed and lose its row.
        deleteUnnamed(writer, connection, stored);
    }
    releaseStatement();
}

bool BulkInsertRawMetaDataWork::PathOrder::operator()(const std::u16string& a, const std::u16string& b) const
{
    // Paths that differ only in letter case are equivalent keys, so an entry finds its medium
    // whatever case either was written in.
    return comparePathText(a.c_str(), b.c_str(), -1, false) < 0;
}

// Media without a path, or whose full text can't be obtained, are left out, so this import neither
// updates nor deletes them. The multimap keeps several media with the same path apart.
BulkInsertRawMetaDataWork::StoredMedia BulkInsertRawMetaDataWork::indexExisting() const
{
    StoredMedia stored;
    if (!existing) return stored;
    for (int32 i = 0; i < existing->size(); ++i)
    {
        IMedium* medium = existing->at(i);
        char16 text[IPath::kPathBufferUnits] = {};
        IPath* path = getMediumPath(medium);
        if (path && path->getFullText(text) == kResultOk) stored.emplace(text, medium);
    }
    return stored;
}

// For a value "A" with flags 2 followed by "MediaLibraryName" with flags -1, the statement sets A
// to ?2, f_A to ?3 and MediaLibraryName to ?4, and two values are answered, the second with
// withFlags false.
std::vector<BulkInsertRawMetaDataWork::UpdateValue>
BulkInsertRawMetaDataWork::buildUpdateSql(const RawValueList& values, std::string& sql)
{
    std::vector<UpdateValue> bound;
    std::string assignments;
    // Parameter 1 is the url in the WHERE clause. updateStored counts from 2 in the same way, so
    // both must change together.
    int32 parameter = 2;
    for (const auto& raw : values)
    {
        IAttributeRecord* record = raw ? raw->record.get() : nullptr;
        const char8* id = record ? record->getName() : nullptr;
        if (!id || !*id || std::strcmp(id, "FilePath") == 0 || std::strcmp(id, "depth") == 0) continue;
        if (!(raw->flags != kNoFlags && (raw->flags & kWritableFlag)) &&
            std::strcmp(id, "MediaLibraryName") != 0)
            continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += quotedIdentifier(id) + "=?" + std::to_string(parameter++);
        // False only for "MediaLibraryName", as the check above drops other values without flags.
        const bool withFlags = raw->flags != kNoFlags;
        if (withFlags)
            assignments +=
                ", " + quotedIdentifier(std::string("f_") + id) + "=?" + std::to_string(parameter++);
        bound.push_back({raw, withFlags});
    }
    sql = bound.empty() ? std::string() : "UPDATE media SET " + assignments + " WHERE url=?1";
    return bound;
}

void BulkInsertRawMetaDataWork::updateStored(Sqlite::Connection* connection, const MediaUrl& url,
                                             const RawValueList& values)
{
    std::string sql;
    const std::vector<UpdateValue> bound = buildUpdateSql(values, sql);
    // Nothing to rewrite: the stored row stays as it is.
    if (bound.empty()) return;
    Sqlite::Statement update(connection, sql.c_str());
    update.bindText(1, url.getText().c_str());
    // Has to advance for a NULL too, or the following values would land in the wrong columns.
    int32 parameter = 2;
    for (const UpdateValue& value : bound)
    {
        // Bound as the text a literal of the value would hold.
        if (const std::optional<std::string> text = valueText(value.raw->value))
            update.bindText(parameter++, text->c_str());
        else
            update.bindNull(parameter++);
        if (value.withFlags) update.bindInt64(parameter++, value.raw->flags);
    }
    update.step();
}

// Lets the migrator adapt the values first, which may ask for further columns. Those are added to
// the caller's list, so the entries after this one are inserted with them too.
bool BulkInsertRawMetaDataWork::insertEntry(ColumnList& columns, MediaTable* table,
                                            Sqlite::Connection* connection, const MediaUrl& url,
                                            RawValueList& values)
{
    bool grown = false;
    AttributeMigratorImp::instance().migrate(values,
                                             [&](const char8* id) -> IAttributeRecord*
                                             {
                                                 if (IPtr<IAttributeRecord> known = columnOf(columns, id))
                                                     return known.get();
                                                 IPtr<IAttributeRecord> stored = table->findColumn(id);
                                                 if (!stored) return nullptr;
                                                 // The list now holds a reference, which keeps the
                                                 // pointer returned below valid after the local one
                                                 // is gone.
                                                 columns.push_back(stored);
                                                 grown = true;
                                                 return stored.get();
                                             });
    // A migration asked for a column the list lacked: the statement follows the list.
    if (grown) prepare(columns, connection);
    return RawInsertStatement::execute(columns, url, values);
}

// One prepared statement serves all media. A medium without a native path gives no url to delete
// by, so its row stays.
void BulkInsertRawMetaDataWork::deleteUnnamed(MediaBaseWriter* writer, Sqlite::Connection* connection,
                                              const StoredMedia& unnamed)
{
    if (unnamed.empty()) return;
    Sqlite::Statement remove(connection, "DELETE FROM media WHERE url=?");
    for (const auto& [text, medium] : unnamed)
    {
        IPtr<FNPath> native = nativeMediumPath(medium.get());
        if (native) runDeleteByUrl(remove, MediaUrl(native.get(), writer->getVolumes()));
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
