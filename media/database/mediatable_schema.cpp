/*
 * Creates the tables of a new file, and brings the stored attribute and group definitions of an
 * existing one together with the registry. For an existing file, open first reads what is stored,
 * which fills the column list, and then adds columns for the registry records still absent from
 * that list. An attribute is present in up to four places: the registry, its attribs row, its two
 * columns in the media table and its entry in the list. The methods here change the file before
 * the list, so that later SELECT statements name columns that exist.
 */
#include "media/database/mediatable.h"

#include "base/stringobject.h"
#include "media/database/attribstableentry.h"
#include "media/database/attributecolumntypes.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/iuserattribute.h"
#include "media/service/varnholdaccess.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Tested on the registry record's flags. The bit stored in the attribs row is a separate one,
// AttribsTableEntry::kDefinitionFlag, and createAttribsTableEntry translates between them.
constexpr uint32 kDefinitionFlagMask = 0x10;

// The value and the flag column of an attribute, as a table definition lists them.
std::string columnDefinitions(IAttributeRecord* record)
{
    const std::string id = record->getName();
    // The leading comma lets the text follow the fixed columns or another attribute directly, so
    // create needs no separator logic.
    std::string text = ",";
    text += quotedIdentifier(id);
    text += ' ';
    text += sqlTypeText(record->getType());
    text += ',';
    text += quotedIdentifier("f_" + id);
    text += " INTEGER";
    return text;
}

// Precision has a meaning only for real values; other types store 0.
int32 storedPrecision(IAttributeRecord* record)
{
    return record->getType() == kAttributeReal ? record->getPrecision() : 0;
}

// The records of the service's registry in registration order; none when it refuses.
std::vector<IPtr<IAttributeRecord>> registryRecords(VarnholdAccess& access)
{
    return access.getAttributes().getRecords();
}

// Whether the registry gives the attribute a group of its own: the catch-all group
// "Various" is what it answers for attributes without one.
bool hasOwnGroup(const char8* groupId)
{
    return groupId && std::strcmp(groupId, "Various") != 0;
}

} // namespace

bool MediaTable::open(Sqlite::Connection* connection, int32 major, int32 minor, int32 patch,
                      bool* queryFailed)
{
    bool failed = false;
    const bool hasMediaTable = Sqlite::tableExists(connection, "media", &failed);
    // Reported before the return, so the caller can tell a file without the table from a query
    // that failed.
    if (queryFailed) *queryFailed = failed;
    if (!hasMediaTable) return false;

    // Each step logs its own failures; a file that misses a later step is tried again
    // on its next open.
    const double version = major + minor / 10.0 + patch / 1000.0;
    upgrade(connection, version);
    readGroups(connection);
    initReadAttribsTable(connection);
    // Has to come after the stored definitions are read: it compares the registry with the column
    // list, and with the list still empty every supported record would look missing.
    addMissingColumns(connection);
    upgradeIndexes(connection, version);
    return true;
}

bool MediaTable::create(Sqlite::Connection* connection)
{
    std::string media =
        "CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, volume_id INTEGER";
    {
        // The registry access lasts only while the records are collected and is released before
        // the statements run.
        VarnholdAccess access;
        for (const auto& record : registryRecords(access))
        {
            if (!isSupportedType(record->getType()))
            {
                log("MediaTable::create - skipping not isSupported for '%s'\n", record->getName());
                continue;
            }
            // A record that fails its check still gets its columns, so the file keeps
            // the registry's column layout; it just has no entry and no attribs row.
            addColumnRecord(record);
            media += columnDefinitions(record);
        }
    }
    media += ")";

    // The tables must exist before the attribs rows below can be inserted. Index f1 also makes
    // each url unique in the media table.
    if (!runInOrder(
            connection,
            {media.c_str(), "CREATE UNIQUE INDEX f1 ON media (url)",
             "CREATE UNIQUE INDEX f2 ON media (url, depth)", "CREATE INDEX f3 ON media (volume_id)",
             "CREATE TABLE attribs (id TEXT PRIMARY KEY, type INTEGER, name TEXT, precision INTEGER, flags "
             "INTEGER, group_id TEXT)",
             "CREATE TABLE groups (id TEXT PRIMARY KEY, name TEXT)",
             "CREATE TABLE special_locations (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, volume_id "
             "INTEGER)"}))
        return false;

    // Only records that passed verifyRecord are in the list, so each has an id and a display name
    // to store. The group column is not named here and stays NULL.
    Sqlite::Transaction insert(
        connection, "INSERT INTO attribs (id, type, name, precision, flags) VALUES (?,?,?,?,?)", true);
    for (const auto& record : getColumns())
    {
        insert.reset();
        insert.bindText(1, record->getName());
        // The type is stored as its SQL word although the column is declared INTEGER; SQLite keeps
        // text that is not a number as text.
        insert.bindText(2, sqlTypeText(record->getType()));
        insert.bindString(3, String(record->getDisplayName()));
        insert.bindInt(4, storedPrecision(record));
        insert.bindInt64(5, 0);
        if (!insert.execute()) return false;
    }
    return true;
}

bool MediaTable::readGroups(Sqlite::Connection* connection)
{
    VarnholdAccess access;
    Sqlite::Query groups(connection, "SELECT id, name FROM groups", true);
    while (groups.step())
    {
        // SQLite allows NULL in a primary key that is not an INTEGER one, so such a row can occur.
        if (groups.isNull(0)) continue;
        const std::string id = groups.getText(0);
        // A name the registry already has wins over the stored one.
        if (access.getGroupName(id.c_str())) continue;
        String name;
        // A group stored without a name takes its id as the name. createAttribsTableEntry writes
        // such rows when the registry has no name for the group.
        name.fromUTF8(groups.isNull(1) ? id.c_str() : groups.getText(1));
        access.defineGroup(id.c_str(), name.text16());
    }
    return !groups.failed();
}

bool MediaTable::initReadAttribsTable(Sqlite::Connection* connection)
{
    log("MediaTable::initReadAttribsTable\n");
    Sqlite::Query rows(connection, "SELECT id, type, name, precision, flags, group_id FROM attribs", true);
    while (rows.step())
    {
        AttribsTableEntry entry = AttribsTableEntry::fromRow(rows);
        // A row that does not verify is passed over and the remaining rows are still read.
        if (!entry.verify(logWriter.get())) continue;
        IAttributeRecord* record = nullptr;
        {
            // This access ends before registerAttributeWithService opens its own.
            VarnholdAccess access;
            record = access.lookupAttributeRecord(entry.id->c_str());
        }
        if (!record)
            registerAttributeWithService(entry);
        else if (!isSupportedType(record->getType()))
            log("MediaTable::initReadAttribsTable - ERROR - not supported: '%s'\n", entry.id->c_str());
        else
            addColumnRecord(record);
    }
    return !rows.failed();
}

bool MediaTable::registerAttributeWithService(const AttribsTableEntry& entry)
{
    if (!entry.id) return false;
    const char8* id = entry.id->c_str();
    VarnholdAccess access;

    StringObject idText;
    idText.fromUTF8(id);
    StringObject nameText;
    nameText.assign(entry.name);
    // The description points to the two local strings, so they have to live until
    // makeUserAttribute has returned.
    const UserAttributeInfo description{&nameText, &idText, entry.kind, static_cast<int16>(entry.precision)};
    IPtr<IUserAttribute> attribute = owned(access.makeUserAttribute(description));
    if (!attribute) return false;

    // State and group are set before the attribute enters the registry's list, so it is complete
    // when others can find it.
    attribute->setRemoved(entry.isRetired());
    attribute->setMark1((entry.flags & AttribsTableEntry::kDefinitionFlag) != 0);
    // The stored group is a fallback: it applies only while the registry answers with no group or
    // with "Various".
    if (!entry.isRetired() && entry.groupId && !hasOwnGroup(access.getAttributeGroup(id)))
        access.groupTag(id, entry.groupId->c_str());
    access.addUserAttributeToList(attribute);
    if (entry.isRetired()) return true;

    // The list takes the record the registry answers for the id, so the attribute must have been
    // added above. The result is true once that record is found, whatever addColumnRecord answers.
    if (IAttributeRecord* record = access.lookupAttributeRecord(id))
    {
        addColumnRecord(record);
        return true;
    }
    log("MediaTable::registerAttributeWithService - ERROR - lookupAttributeRecord failed for '%s'\n", id);
    return false;
}

bool MediaTable::addMissingColumns(Sqlite::Connection* connection)
{
    // The missing records are collected first and added after the registry access has ended,
    // because addColumn may open an access of its own.
    std::vector<IPtr<IAttributeRecord>> missing;
    {
        VarnholdAccess access;
        const auto present = getColumns();
        for (const auto& record : registryRecords(access))
        {
            if (!isSupportedType(record->getType())) continue;
            // Records are compared by identity, not by id. A different record with an id already
            // in the list is caught later by findColumn in addColumn.
            const auto same = [&](const IPtr<IAttributeRecord>& entry)
            { return entry.get() == record.get(); };
            if (std::ranges::none_of(present, same)) missing.push_back(record);
        }
    }
    // One failure does not stop the others: addColumn stands to the left of && and so runs for
    // every record, while the result remembers that something failed.
    bool allAdded = true;
    for (const auto& record : missing)
        allAdded = addColumn(connection, record) && allAdded;
    return allAdded;
}

bool MediaTable::addColumn(Sqlite::Connection* connection, IAttributeRecord* record)
{
    if (!verifyRecord(record))
    {
        log("MediaTable::addColumn to [0x%llx] - verify ERROR\n", address());
        return false;
    }
    const char8* id = record->getName();
    // A type without a column of its own (url, unknown) has no SQL type to add.
    if (!isSupportedType(record->getType()))
    {
        log("MediaTable::addColumn [not supported ERROR] to [0x%llx] for Attribute: %s\n", address(), id);
        return false;
    }
    // Checked before anything is written, so a second call for the same id leaves the file alone.
    if (findColumn(id))
    {
        log("MediaTable::addColumn to [0x%llx] - already exists ERROR for '%s'\n", address(), id);
        return false;
    }
    const int32 entry = createAttribsTableEntry(connection, record);
    if (entry < 0)
    {
        log("MediaTable::addColumn to [0x%llx] - createAttribsTableEntry ERROR for '%s'\n", address(), id);
        return false;
    }
    // Only a new attribs row needs new columns. The answer 0 means that the row was there already,
    // and its columns with it, so that adding them again would fail with a duplicate name.
    if (entry == 1 && !createMediaTableColumn(connection, record))
    {
        log("MediaTable::addColumn to [0x%llx] - createMediaTableColumn ERROR for '%s'\n", address(), id);
        return false;
    }
    // The entry comes last, so the list does not name a column whose creation failed.
    return addColumnRecord(record);
}

int32 MediaTable::createAttribsTableEntry(Sqlite::Connection* connection, IAttributeRecord* record)
{
    const char8* id = record->getName();
    // Kept apart from flags, because a row whose flag word is 0 and no row at all need different
    // answers.
    bool hasRow = false;
    int64 flags = 0;
    {
        Sqlite::Query read(connection, "SELECT flags FROM attribs WHERE id=?", true);
        read.bindText(1, id);
        hasRow = read.step();
        if (hasRow) flags = read.getInt64(0);
    }
    if (record->hasFlags(kDefinitionFlagMask)) flags |= AttribsTableEntry::kDefinitionFlag;

    if (hasRow)
    {
        // For a row in use nothing is written, not even a definition flag merged in above.
        if ((flags & AttribsTableEntry::kRetired) == 0) return 0;
        // A retired attribute comes back: its columns are still there, its old values
        // were cleared when it retired.
        Sqlite::Transaction revive(connection, "UPDATE attribs SET flags=? WHERE id=?", true);
        // Clears the retired bit and keeps the rest, so a stored 5 with a retired bit of 1 becomes
        // 4.
        revive.bindInt64(1, flags & ~AttribsTableEntry::kRetired);
        revive.bindText(2, id);
        return revive.execute() ? 0 : -1;
    }

    VarnholdAccess access;
    const char8* groupId = access.getAttributeGroup(id);
    {
        Sqlite::Transaction insert(
            connection,
            "INSERT INTO attribs (id, type, name, precision, flags, group_id) VALUES (?,?,?,?,?,?)", true);
        insert.bindText(1, id);
        insert.bindText(2, sqlTypeText(record->getType()));
        insert.bindString(3, String(record->getDisplayName()));
        insert.bindInt(4, storedPrecision(record));
        insert.bindInt64(5, flags);
        insert.bindText(6, groupId);
        if (!insert.execute()) return -1;
    }
    // Without a group there is no groups row to look after, and the attribute is complete.
    if (!groupId) return 1;
    bool groupStored = false;
    {
        Sqlite::Query find(connection, "SELECT id FROM groups WHERE id=?", true);
        find.bindText(1, groupId);
        groupStored = find.step();
    }
    // Several attributes can share a group, so its row is written only by the first of them.
    if (!groupStored)
    {
        Sqlite::Transaction insertGroup(connection, "INSERT INTO groups (id, name) VALUES (?,?)", true);
        insertGroup.bindText(1, groupId);
        const char16* name = access.getGroupName(groupId);
        if (name)
            insertGroup.bindString(2, String(name));
        else
            insertGroup.bindNull(2);
        // The answer stays 1 whether or not this insert succeeds, because the attribs row is
        // written and addColumn still has to create the columns.
        insertGroup.execute();
    }
    return 1;
}

bool MediaTable::createMediaTableColumn(Sqlite::Connection* connection, IAttributeRecord* record)
{
    const std::string id = record->getName();
    // SQLite adds one column per ALTER TABLE, hence two statements; if the first fails, the second
    // does not run. Existing rows get NULL in both columns, which the row readers take as having
    // no value.
    const std::string value =
        "ALTER TABLE media ADD COLUMN " + quotedIdentifier(id) + " " + sqlTypeText(record->getType());
    const std::string flag = "ALTER TABLE media ADD COLUMN " + quotedIdentifier("f_" + id) + " INTEGER";
    return runInOrder(connection, {value.c_str(), flag.c_str()});
}

} // namespace Quelmarsh::QmMedia::MediaService
