/*
 * Turns the entries of a media patch document into changes to one media table and to the attribute
 * registry. The context built here gives the patch processor its filter stacks and two handlers: a
 * group entry goes to the registry alone, while an update entry becomes at most one UPDATE
 * statement on the target's connection. An update passes a fixed order of gates: the filter's
 * reach, the entry's fields, the attribute record (made on demand) and the SQL form of the filter.
 * It ends without a statement at the first gate it fails.
 */
#include "media/database/mediapatchupdates.h"

#include "base/codepage.h"
#include "framework/services/logentry.h"
#include "media/content/documents/attributeresolution.h"
#include "media/content/documents/medialistvalues.h"
#include "media/content/documents/utf8bytes.h"
#include "media/content/documents/valueflagletters.h"
#include "media/database/filtersql.h"
#include "media/database/mediatable.h"
#include "media/database/qyxsoundurltester.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/statementtext.h"
#include "media/model/io/ifilter.h"
#include "media/model/iuserattribute.h"
#include "media/model/server/rpnfilterstack.h"
#include "media/service/varnholdaccess.h"

#include <optional>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

using PairMap = MediaPatchProcessor::PairMap;

// Stands for an entry without "Flags". Zero could not play this part, because it is a flag word
// that may have to be written.
constexpr int64 kNoFlags = -1;

std::optional<String> optionalEntry(const PairMap& entries, const char8* key)
{
    const auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    return found->second;
}

String entryOrEmpty(const PairMap& entries, const char8* key)
{
    return optionalEntry(entries, key).value_or(String());
}

// Whether any node of the tree is a condition.
bool hasConditions(IFilter* filter)
{
    // Null is accepted for the root and for children alike and counts as a node without
    // conditions.
    if (!filter) return false;
    if (filter->getCondition()) return true;
    ICompoundFilter* compound = filter->getCompound();
    if (!compound) return false;
    for (int32 index = 0, count = compound->getCount(); index < count; ++index)
        if (hasConditions(compound->getChild(index))) return true;
    return false;
}

// A new user attribute for the declaration, entered in the registry's list and given
// its columns in this table; null when the declaration may not make one.
IPtr<IAttributeRecord> createUserAttribute(const AttrParam& param, VarnholdAccess& access,
                                           const MediaPatchTarget& target)
{
    IPtr<IUserAttribute> attribute = prepareUserAttribute(param, access.attributeWriteAccess());
    if (!attribute) return {};
    // The attribute must be in the registry's list before the lookup by id, which yields the
    // record that the table and the caller go on with.
    access.addUserAttributeToList(attribute);
    IPtr<IAttributeRecord> record = access.lookupAttributeRecord(attribute->getId());
    if (record) target.table->addColumn(target.connection, record);
    return record;
}

void runUpdate(const MediaPatchTarget& target, IAttributeRecord* record, const std::string& whereText,
               const std::string& value, int64 flags)
{
    const std::string id = record->getName();
    // SQL parameters can stand for values but not for column names, so the names are quoted into
    // the text. With id "Mood" and flags given, the statement sets Mood and f_Mood, the value
    // being parameter 1 and the flags parameter 2; without flags, f_Mood keeps what it holds.
    std::string sql = "UPDATE media SET " + quotedIdentifier(id) + "=?";
    if (flags != kNoFlags) sql += ", " + quotedIdentifier("f_" + id) + "=?";
    if (!whereText.empty()) sql += " WHERE" + whereText;

    Sqlite::Statement statement(target.connection, sql.c_str());
    statement.bindText(1, value.c_str());
    if (flags != kNoFlags) statement.bindInt64(2, flags);
    if (gLogLevel.load() > 3) logPrintf(target.connection->getLogWriter(), "%s\n", sql.c_str());
    statement.execute();
}

} // namespace

std::shared_ptr<MediaPatchProcessor::Context> makeMediaPatchContext(const MediaPatchTarget& target)
{
    auto context = std::make_shared<MediaPatchProcessor::Context>();
    context->filterStackFactory = [] { return owned<IRpnFilterStack>(new Raw::RpnFilterStack); };
    context->groupHandler = [](const PairMap& group) { defineMediaPatchGroup(group); };
    // The target is captured by value, so the caller's struct may go away, but the table and
    // connection it points to must outlive the last update run through this context.
    context->updateHandler = [target](IFilter* filter, const PairMap& update)
    { applyMediaPatchUpdate(target, filter, update); };
    return context;
}

void defineMediaPatchGroup(const PairMap& group)
{
    const std::string key = utf8Bytes(group.at("Key"));
    String name(group.at("Name"));
    // Converts the UTF-8 bytes to UTF-16, which is the form text16 hands to the registry below.
    name.toWideString(kCP_Utf8);
    VarnholdAccess access;
    access.defineGroup(key.c_str(), name.isEmpty() ? u"" : name.text16());
}

void applyMediaPatchUpdate(const MediaPatchTarget& target, IFilter* filter, const PairMap& update)
{
    if (!target.table || !target.connection) return;
    QyxSoundUrlTester tester(target.table, target.updateKind);
    if (evaluateFilterReach(filter, tester) == kReachNone) return;

    // All required keys are read before the attribute is looked up or made, so an entry that
    // throws for a missing "Type" or "Value" leaves the registry and the table unchanged.
    AttrParam param;
    attributeTypeFromWord(param, utf8Bytes(update.at("Type")).c_str());
    param.key = entryOrEmpty(update, "Key");
    param.group = entryOrEmpty(update, "Group");
    param.displayName = entryOrEmpty(update, "Name");
    param.displayName.toWideString(kCP_Utf8);
    // Absent and empty differ here: an empty "Flags" entry still counts as given and writes the
    // flag column.
    const std::optional<String> letters = optionalEntry(update, "Flags");
    const int64 flags = letters ? int64(valueFlagsFromLetters(utf8Bytes(*letters).c_str())) : kNoFlags;
    // Values are UTF-8 whatever the bytes say; an object has none.
    const std::string value = param.type == kAttributeObject ? std::string() : utf8Bytes(update.at("Value"));

    ILogWriter* log = target.connection->getLogWriter();
    const std::string key = utf8Bytes(param.key);
    VarnholdAccess access;
    IPtr<IAttributeRecord> record = findAttributeRecord(param, access.attributeWriteAccess());
    if (!record) record = createUserAttribute(param, access, target);
    if (!record)
    {
        logPrintf(log, "BulkRawProcessPatchFiles - update of '%s' skipped: no such attribute\n", key.c_str());
        return;
    }

    FilterSqlContext context(*target.table);
    context.setRawValues(true);
    String where;
    // A failed conversion stops the entry only when the tree holds a condition. Without this test
    // an empty WHERE text would make runUpdate write to every row, which is right only for a
    // filter without conditions.
    if (!filterToSql(context, where, filter) && hasConditions(filter))
    {
        logPrintf(log, "BulkRawProcessPatchFiles - update of '%s' skipped: its filter selects nothing\n",
                  key.c_str());
        return;
    }
    runUpdate(target, record, utf8Text(where), value, flags);
}

} // namespace Quelmarsh::QmMedia::MediaService
