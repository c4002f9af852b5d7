#pragma once

#include "base/frwlock.h"
#include "base/fstring.h"
#include "base/iptr.h"
#include "cm/cmobject.h"
#include "framework/services/ilogwriter.h"
#include "media/model/iattributerecord.h"
#include "media/model/io/imediumwriteaccessor.h"

#include <initializer_list>
#include <vector>

namespace Quelmarsh
{
class FNPath;
class FPath;
} // namespace Quelmarsh

namespace Quelmarsh::Sqlite
{
class Connection;
class Statement;
} // namespace Quelmarsh::Sqlite

namespace Quelmarsh::QmMedia
{
class IAttributes;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaUrlVolumes;
struct AttribsTableEntry;

// The media table of one database file and the attribute columns it carries: creates
// the schema of a new file, checks and upgrades an existing one, reads the stored
// attribute and group definitions back into the registry, adds, retires and renames
// attribute columns at run time, and reads rows through the columns.
//
// Every attribute with columns has a value column named by its id and a flag column
// "f_" + id; both are always written as quoted identifiers. Statements run inside the
// transaction the caller has begun on the connection and never end it.
//
// columns is the column order of the select list: id, depth, url, then value and flag
// column of each entry, so entry k has its value at 3 + 2k and its flag at 4 + 2k. The
// writer thread changes it while lookup threads read it: changes take columnsLock for
// writing, and readers hold a ColumnsReader for a whole select-and-read, so the list
// they built their SELECT from is the list they read the rows with. The MediaType
// index follows the list whenever it changes.
class MediaTable : public CmObject
{
public:
    QM_DECLARE_CLASS(MediaTable, CmObject)

    // Holds the read side of the column lock for one scope; may nest on a thread, also
    // inside the writer's own changes.
    class ColumnsReader
    {
    public:
        explicit ColumnsReader(const MediaTable& table) : guard(table.columnsLock) {}

    private:
        Base::Thread::FReadGuard guard;
    };

    // The database is borrowed (its volumes resolve media URLs); it owns the table.
    explicit MediaTable(MediaUrlVolumes* database);
    ~MediaTable() override;

    MediaTable* clone() const override { return nullptr; }

    void setLogWriter(ILogWriter* writer);

    // Checks and upgrades an existing file (version a.b.c) and reads its attribute and
    // group definitions: upgrade, readGroups, initReadAttribsTable, addMissingColumns
    // and upgradeIndexes, whatever each answers. False when the file has no media
    // table; OUT: queryFailed, when given, tells whether that could not even be asked,
    // so only a file known to lack the table is treated as empty.
    bool open(Sqlite::Connection* connection, int32 major, int32 minor, int32 patch,
              bool* queryFailed = nullptr);
    // The schema of a new file: the media table with the columns of every supported
    // registry record, its indexes f1, f2, f3, the tables attribs, groups and
    // special_locations, and an attribs row per column entry. True when every statement ran.
    bool create(Sqlite::Connection* connection);
    // Schema steps of older files: each runs only when the version is below its bound
    // and every step before it in this call succeeded. Versions are a + b/10 + c/1000.
    bool upgrade(Sqlite::Connection* connection, double version);
    // Index repairs of very old files, then the client filter tables are emptied.
    bool upgradeIndexes(Sqlite::Connection* connection, double version);

    // Defines the stored groups the registry does not know yet.
    bool readGroups(Sqlite::Connection* connection);
    // Reads the stored attribute definitions: known records join columns, unknown ids
    // become user attributes of the registry.
    bool initReadAttribsTable(Sqlite::Connection* connection);
    // Makes a user attribute of a stored definition the registry lacks; a retired one
    // joins the registry but gets no column entry.
    bool registerAttributeWithService(const AttribsTableEntry& entry);
    // addColumn for every supported registry record not in columns.
    bool addMissingColumns(Sqlite::Connection* connection);
    // Adds an attribute to the file (its attribs row, its two columns) and to columns;
    // a retired attribute comes back with its old columns, its values still NULL.
    bool addColumn(Sqlite::Connection* connection, IAttributeRecord* record);

    // Appends a record to columns without touching the file; refused (false, logged)
    // for types without columns and records that fail verifyRecord.
    bool addColumnRecord(IAttributeRecord* record);
    // A non-empty id, a known type, a display name and a value converter; the first
    // missing one is logged.
    bool verifyRecord(IAttributeRecord* record);
    // The entry with exactly this id, or null.
    IPtr<IAttributeRecord> findColumn(const char8* attributeId) const;
    // Retires an attribute: marks its attribs row, clears its two columns in every row
    // and drops its entry. The columns stay in the file.
    bool removeAttribute(Sqlite::Connection* connection, const char8* attributeId);
    // Writes the record's display name into its attribs row.
    bool renameAttribute(Sqlite::Connection* connection, IAttributeRecord* record);
    // OUT: name becomes "f_" + id; untouched for a null id.
    static void flagColumnName(const char8* attributeId, String& name);

    // OUT: text becomes "id, depth, url" and, per entry, its quoted value and flag column.
    void selectColumns(String& text) const;
    // Sets every non-NULL value of the row (selected with selectColumns) into the set,
    // each followed by its flag word. Texts are read in the code page (65001 UTF-8).
    void readAttributes(Sqlite::Statement& query, IAttributes* attributes, uint32 codePage) const;
    // Stores the row's values packed as one object "RawData"; nothing for a row
    // without values. Texts go out as stored.
    void getRawAttributesFromQuery(Sqlite::Statement& query, IAttributes* attributes, uint32 codePage) const;
    // A new path of the row's url (a folder when its MediaType is "Folder"), or null
    // when the url names no known volume.
    FNPath* pathFromRow(Sqlite::Statement& query, uint32 codePage) const;
    // Whether the database has a volume record for the root; creates none.
    bool hasVolumeForRoot(FPath* root) const;
    // Gives every row without volume id the id of its own URL's volume. Rows whose
    // volume cannot be found keep NULL; rows that have an id are never touched.
    bool fillVolumeIds(Sqlite::Connection* connection);

    // A copy of columns, each entry with its reference.
    std::vector<IPtr<IAttributeRecord>> getColumns() const;
    // -1 while columns holds no MediaType, else the select-list index of its value column.
    int32 getMediaTypeColumn() const;
    MediaUrlVolumes* getDatabase() const { return database; }

    // The cursor over one selected row that the row packer reads: only non-NULL value
    // columns, in column order. Valid while the table's column lock is held.
    class QueryAccessor : public MediaIO::MediumSerializer::IMediumWriteAccessor
    {
    public:
        QueryAccessor(Sqlite::Statement& query, const std::vector<IPtr<IAttributeRecord>>& columns);

        // Moves to the first non-NULL value column (or the end).
        void seekFirst();

        bool atEnd() override;
        bool next() override;
        int64 columnIndex() override;
        const char8* attributeId() override;
        int32 attributeType() override;
        int64 flags() override;
        const char8* textValue(int32& byteCount) override;
        int64 integerValue() override;
        bool boolValue() override;
        double realValue() override;

    private:
        bool currentIsNull() const;

        Sqlite::Statement& query;
        const std::vector<IPtr<IAttributeRecord>>& columns;
        int32 entryCount;
        int32 entry = 0;
        int32 column = 3;
    };

private:
    // Runs the statements in order inside the caller's transaction; the first failure ends.
    static bool runInOrder(Sqlite::Connection* connection, std::initializer_list<const char8*> statements);
    // 1 when a new attribs row was written, 0 when the row exists (a retired one is
    // revived), -1 when a statement failed.
    int32 createAttribsTableEntry(Sqlite::Connection* connection, IAttributeRecord* record);
    bool createMediaTableColumn(Sqlite::Connection* connection, IAttributeRecord* record);
    void log(const char8* format, ...) const __attribute__((format(printf, 2, 3)));
    unsigned long long address() const { return reinterpret_cast<unsigned long long>(this); }
    // The select-list index of MediaType's value column after a change of columns.
    void updateMediaTypeColumn();

    MediaUrlVolumes* database;
    IPtr<ILogWriter> logWriter;
    mutable Base::Thread::FRwLock columnsLock{"FRwLock"};
    std::vector<IPtr<IAttributeRecord>> columns;
    int32 mediaTypeColumn = -1;
};

} // namespace Quelmarsh::QmMedia::MediaService
