/*
 * Turns a row of stored attribute definitions into a struct and judges it in a separate step.
 * Reading rejects nothing: NULL columns and unknown types become empty optionals or kind 0, so
 * verify has to be asked before an entry is used.
 */
#include "media/database/attribstableentry.h"

#include "framework/services/logentry.h"
#include "media/database/attributecolumntypes.h"
#include "media/database/sqlite/sqlitestatement.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Keeps NULL apart from empty text: a NULL id fails the first check, an empty one passes it.
std::optional<std::string> textOrNull(const Sqlite::Statement& row, int32 column)
{
    if (row.isNull(column)) return std::nullopt;
    return std::string(row.getText(column));
}

// Logs the first check the entry fails; false when it fails none.
bool logFirstFailure(const AttribsTableEntry& entry, ILogWriter* log)
{
    const char8* id = entry.id ? entry.id->c_str() : "";
    // The order matters. The id comes first because the other messages print it, and the type text
    // comes before the kind because a missing text also gives kind 0 and would be reported as a
    // bad type.
    if (!entry.id)
        logPrintf(log, "AttribsTableEntry - attrId == Null ERROR\n");
    else if (!entry.typeText)
        logPrintf(log, "AttribsTableEntry - typeString ERROR for '%s'\n", id);
    else if (entry.kind == 0)
        logPrintf(log, "AttribsTableEntry - varType ERROR for '%s'\n", id);
    else if (entry.name.isEmpty())
        logPrintf(log, "AttribsTableEntry - nameString ERROR for '%s'\n", id);
    else if (entry.precision < 0)
        logPrintf(log, "AttribsTableEntry - precision ERROR for '%s'\n", id);
    else
        return false;
    return true;
}

} // namespace

// Columns are read by position, so the query must select them in the order given at the struct.
AttribsTableEntry AttribsTableEntry::fromRow(const Sqlite::Statement& row)
{
    AttribsTableEntry entry;
    entry.id = textOrNull(row, 0);
    entry.typeText = textOrNull(row, 1);
    entry.kind = userKindOfTypeText(entry.typeText ? entry.typeText->c_str() : nullptr);
    // Only a NULL name falls back to the id; a name stored as empty text does not.
    if (!row.isNull(2))
        entry.name.fromUTF8(row.getText(2));
    else if (entry.id)
        entry.name.fromUTF8(entry.id->c_str());
    entry.precision = row.getInt(3);
    entry.flags = row.getInt64(4);
    entry.groupId = textOrNull(row, 5);
    return entry;
}

bool AttribsTableEntry::verify(ILogWriter* log) const
{
    // True from the helper means a failure was found, hence the inverted result.
    if (!logFirstFailure(*this, log)) return true;
    logPrintf(log, "MediaTable::initReadAttribsTable - ERROR - verify faild for: '%s'\n",
              id ? id->c_str() : "");
    return false;
}

} // namespace Quelmarsh::QmMedia::MediaService
