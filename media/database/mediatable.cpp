/*
 * Keeps the in-memory list of attribute columns and retires or renames attributes in the file.
 * Records enter the list through addColumnRecord, which checks them first, and leave it through
 * removeAttribute; both recompute the cached MediaType index under the same write lock, so readers
 * see list and index agree. The list's order fixes where each value sits in a selected row, which
 * is why changes to it and reads of rows share one lock.
 */
#include "media/database/mediatable.h"

#include "framework/services/logentry.h"
#include "media/database/attributecolumntypes.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitestatement.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{
constexpr const char8* kMediaTypeId = "MediaType";
// The bit of attribs.flags that marks an attribute as retired; the other bits of the word belong
// to other uses and are kept.
constexpr int64 kRetiredFlag = 0x1;
} // namespace

MediaTable::MediaTable(MediaUrlVolumes* database) : database(database) {}

MediaTable::~MediaTable() = default;

void MediaTable::setLogWriter(ILogWriter* writer)
{
    logWriter = writer;
}

void MediaTable::log(const char8* format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    logVPrintf(logWriter.get(), format, arguments);
    va_end(arguments);
}

bool MediaTable::verifyRecord(IAttributeRecord* record)
{
    const char8* id = record ? record->getName() : nullptr;
    // The id is checked first because the messages of the later checks print it.
    if (!id || !*id)
    {
        log("IAttributeRecord verify - ERROR - empty ID\n");
        return false;
    }
    if (record->getType() == kAttributeNone)
    {
        log("IAttributeRecord verify - ERROR - unknown type for '%s'\n", id);
        return false;
    }
    const char16* name = record->getDisplayName();
    if (!name || !*name)
    {
        log("IAttributeRecord verify - ERROR - empty name for '%s'\n", id);
        return false;
    }
    if (!record->getValueConverter())
    {
        log("IAttributeRecord verify - ERROR - no converter for '%s'\n", id);
        return false;
    }
    return true;
}

bool MediaTable::addColumnRecord(IAttributeRecord* record)
{
    if (!record) return false;
    if (!isSupportedType(record->getType()))
    {
        log("MediaTable::addColumnRecord [not supported ERROR] to [0x%llx] for Attribute: %s\n", address(),
            record->getName() ? record->getName() : "");
        return false;
    }
    if (!verifyRecord(record))
    {
        log("MediaTable::addColumnRecord to [0x%llx] - verify ERROR\n", address());
        return false;
    }
    // The checks above read only the record, so the lock is held just for the change itself. No
    // search for an equal id is made here; addColumn does that with findColumn before it calls.
    Base::Thread::FWriteGuard guard(columnsLock);
    columns.emplace_back(record);
    updateMediaTypeColumn();
    return true;
}

void MediaTable::updateMediaTypeColumn()
{
    // The caller holds the write lock. The result stays -1 without a MediaType entry; as entry 2,
    // for example, its value column is 3 + 2 * 2 = 7.
    mediaTypeColumn = -1;
    for (size_t entry = 0; entry < columns.size(); ++entry)
    {
        if (std::strcmp(columns[entry]->getName(), kMediaTypeId) == 0)
        {
            mediaTypeColumn = 3 + 2 * static_cast<int32>(entry);
            return;
        }
    }
}

IPtr<IAttributeRecord> MediaTable::findColumn(const char8* attributeId) const
{
    if (!attributeId) return {};
    ColumnsReader reader(*this);
    for (const auto& record : columns)
        if (std::strcmp(record->getName(), attributeId) == 0) return record;
    return {};
}

std::vector<IPtr<IAttributeRecord>> MediaTable::getColumns() const
{
    ColumnsReader reader(*this);
    return columns;
}

int32 MediaTable::getMediaTypeColumn() const
{
    ColumnsReader reader(*this);
    return mediaTypeColumn;
}

void MediaTable::flagColumnName(const char8* attributeId, String& name)
{
    if (!attributeId) return;
    name.fromUTF8((std::string("f_") + attributeId).c_str());
}

bool MediaTable::removeAttribute(Sqlite::Connection* connection, const char8* attributeId)
{
    if (!attributeId) return false;
    log("MediaDataBase: removing attribute column '%s'\n", attributeId);

    int64 flags = 0;
    {
        // The old flag word is read first so that marking adds one bit and loses none: a stored 4
        // is written back as 5.
        Sqlite::Query read(connection, "SELECT flags FROM attribs WHERE id=?", true);
        read.bindText(1, attributeId);
        if (read.step()) flags = read.getInt64(0);
    }
    {
        Sqlite::Transaction mark(connection, "UPDATE attribs SET flags=? where id=?", true);
        mark.bindInt64(1, flags | kRetiredFlag);
        mark.bindText(2, attributeId);
        if (!mark.execute()) return false;
    }

    // There is no WHERE clause, so every row loses its value and flags. That lets
    // createAttribsTableEntry later revive the attribute through its flag word alone, without old
    // values showing up again.
    const std::string clear = "UPDATE media SET " + quotedIdentifier(attributeId) + "=NULL, " +
                              quotedIdentifier(std::string("f_") + attributeId) + "=NULL";
    if (!connection || !connection->exec(clear.c_str())) return false;

    {
        // The entry goes only after both statements succeeded; an earlier return leaves the list
        // as it was. Dropping an entry shifts those behind it by two columns, so a MediaType value
        // at 5 moves to 3 when entry 0 goes.
        Base::Thread::FWriteGuard guard(columnsLock);
        std::erase_if(columns, [&](const IPtr<IAttributeRecord>& record)
                      { return std::strcmp(record->getName(), attributeId) == 0; });
        updateMediaTypeColumn();
    }
    log("MediaTable::removeAttribute from [0x%llx] for Attribute: %s\n", address(), attributeId);
    return true;
}

bool MediaTable::renameAttribute(Sqlite::Connection* connection, IAttributeRecord* record)
{
    if (!record || !record->getName()) return false;
    log("MediaTable: renaming attribute'%s'\n", record->getName());
    Sqlite::Transaction rename(connection, "UPDATE attribs SET name=? WHERE id=?", true);
    // A record without a display name is stored with an empty text, not NULL.
    rename.bindString(1, String(record->getDisplayName() ? record->getDisplayName() : u""));
    rename.bindText(2, record->getName());
    return rename.execute();
}

} // namespace Quelmarsh::QmMedia::MediaService
