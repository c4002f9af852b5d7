/*
 * Reads the distinct values of one attribute with up to two SQL statements and puts them into a
 * typed or a raw result. collectValues opens the read connection and has buildCollectQuery make
 * the first statement; for a root search buildRootCollectQuery then rebuilds the same
 * CollectQuery, relying on the filter text the first build left in the LookupPathSet. Both result
 * kinds go through runRows, which steps the statement and watches for a cancel, and differ in the
 * reader that takes each row.
 */
#include "media/database/valuecollection.h"

#include "base/stringobject.h"
#include "base/timerclock.h"
#include "cm/cmbtreeset.h"
#include "cm/cmvariant.h"
#include "framework/services/logentry.h"
#include "media/database/collectstatements.h"
#include "media/database/filtersql.h"
#include "media/database/lookuppathset.h"
#include "media/database/medialookups.h"
#include "media/database/mediareadsource.h"
#include "media/database/mediatable.h"
#include "media/database/rawsqlfilter.h"
#include "media/database/receiverhooks.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/statementtext.h"
#include "media/model/iattributevalueconverter.h"

#include <cmath>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

bool isCancelled(IMediaReceiver* receiver)
{
    return receiver && receiver->isCanceled();
}

// The set keeps the caller's reference when it owns its elements; a value it refuses
// or holds by its own reference goes. A set that does not own its elements keeps
// pointing at values nobody else holds, so they are left alive.
void addNewValue(CmBTreeSet& set, CmVariant* value)
{
    const bool added = set.add(value);
    if (!added || set.getOwnership() == CmContainer::kShared) value->release();
}

CmVariant* textVariant(const char8* utf8)
{
    String wide;
    wide.fromUTF8(utf8);
    auto* value = new CmVariant;
    value->setString16(wide.text16(), true);
    return value;
}

// The text the converter gives for a stored object text, or null.
CmVariant* convertedVariant(IAttributeValueConverter* converter, const char8* utf8)
{
    if (!converter) return nullptr;
    String wide;
    wide.fromUTF8(utf8);
    IPtr<StringObject> text = owned(new StringObject);
    if (!converter->toString(FVariant(wide.text16()), text)) return nullptr;
    auto* value = new CmVariant;
    value->setString16(text->text16(), true);
    return value;
}

// Turns column 0 of the current row into a new variant and hands it to addNewValue, which settles
// its reference. An empty text, an object text that gets no converted form and an unlisted type
// leave value null, so such a row adds nothing, though runRows still counts it.
void readTypedValue(Sqlite::Statement& query, int32 type, IAttributeValueConverter* converter,
                    CmBTreeSet& set)
{
    CmVariant* value = nullptr;
    switch (type)
    {
    case kAttributeText:
        if (*query.getText(0)) value = textVariant(query.getText(0));
        break;
    case kAttributeInteger:
    case kAttributeYesNo:
        value = new CmVariant;
        value->setInt(query.getInt64(0));
        break;
    case kAttributeReal:
        value = new CmVariant;
        value->setFloat(query.getDouble(0));
        break;
    case kAttributeObject:
        if (*query.getText(0)) value = convertedVariant(converter, query.getText(0));
        break;
    default:
        break;
    }
    if (value) addNewValue(set, value);
}

void readRawValue(Sqlite::Statement& query, RawCollectResult& result)
{
    switch (result.type)
    {
    case kAttributeText:
    case kAttributeObject:
        // An empty text is inserted as a value of its own here, whereas readTypedValue drops it.
        result.texts->insert(query.getText(0));
        break;
    case kAttributeInteger:
    case kAttributeYesNo:
        result.integers->insert(query.getInt64(0));
        break;
    case kAttributeReal:
        // Cutting before the insert makes the set distinct on whole numbers: rows 2.2 and 2.7 both
        // become 2.0 and leave one entry, and -1.5 becomes -1.0. The typed path keeps the
        // fraction.
        result.reals->insert(std::trunc(query.getDouble(0)));
        break;
    default:
        break;
    }
}

// Runs the statement of the run and hands each row to read until the rows end or the
// receiver is cancelled; answers the number of rows read, or -1 when cancelled.
template <class Read>
int32 runRows(const CollectRun& run, Read read)
{
    Sqlite::Statement query(run.connection, run.query->sql.c_str());
    bindPathPatterns(query, run.query->patterns, run.deep);
    // Declared after query, so it is destroyed first, while the statement it was given still
    // exists.
    QueryCancelAutoHook hook(query, run.receiver);
    int32 rows = 0;
    while (!isCancelled(run.receiver) && query.step())
    {
        read(query);
        ++rows;
    }
    // Asked again because the loop ends alike for a cancel and for the end of the rows; a cancel
    // that comes after the last row therefore also gives -1.
    return isCancelled(run.receiver) ? -1 : rows;
}

int32 millisecondsSince(uint64 start)
{
    return static_cast<int32>(getSystemTimeMs() - start);
}

// Moves the values of one result's set into another's, each value once.
template <class Set>
void mergeSet(std::unique_ptr<Set>& into, std::unique_ptr<Set>& from)
{
    if (!from) return;
    if (!into) into = std::make_unique<Set>();
    // std::set::merge relinks nodes instead of copying them and leaves duplicates behind: {1, 2}
    // merged with {2, 3} gives {1, 2, 3}, and from keeps {2}, which mergeRawValues then clears.
    into->merge(*from);
}

} // namespace

void ValueCollection::logSql(const CollectQuery& query)
{
    ILogWriter* writer = source.getReadLogWriter();
    if (writer && gLogLevel.load() > 3) logPrintf(writer, "%s\n", query.sql.c_str());
}

int32 ValueCollection::collectTypedValues(const CollectRun& run, CmBTreeSet& set)
{
    logSql(*run.query);
    const uint64 start = getSystemTimeMs();
    const int32 rows = runRows(run, [&](Sqlite::Statement& query)
                               { readTypedValue(query, run.query->type, run.converter, set); });
    // On cancel the values read so far stay in the set and no timing line is written. Zero rows
    // still count as success.
    if (rows < 0) return 1;
    logPrintf(source.getReadLogWriter(), "PERFORMANCE: MediaDataBase::collectValues [results: %i] %i ms\n",
              rows, millisecondsSince(start));
    return 0;
}

int32 ValueCollection::collectValuesRaw(const CollectRun& run, RawCollectResult& result)
{
    logSql(*run.query);
    const uint64 start = getSystemTimeMs();
    // The type picks both the set made below and the branch readRawValue takes for each row. That
    // reader uses the set without testing it, so the set has to exist before the first row
    // arrives.
    result.type = run.query->type;
    switch (result.type)
    {
    case kAttributeText:
    case kAttributeObject:
        result.texts = std::make_unique<std::set<std::string>>();
        break;
    case kAttributeInteger:
    case kAttributeYesNo:
        result.integers = std::make_unique<std::set<int64>>();
        break;
    case kAttributeReal:
        result.reals = std::make_unique<std::set<double>>();
        break;
    default:
        break;
    }
    const int32 rows = runRows(run, [&](Sqlite::Statement& query) { readRawValue(query, result); });
    if (rows < 0) return 1;
    logPrintf(source.getReadLogWriter(), "PERFORMANCE: MediaDataBase::collectValuesRaw [results: %i] %i ms\n",
              rows, millisecondsSince(start));
    return 0;
}

bool ValueCollection::buildCollectQuery(LookupPathSet& paths, CollectQuery& query, MediaTable& table,
                                        Sqlite::Connection* connection, const CollectRequest& request)
{
    const char8* attributeId = request.attribute ? request.attribute->getText8() : nullptr;
    query.record = attributeId ? table.findColumn(attributeId) : IPtr<IAttributeRecord>();
    if (!query.record) return false;
    if (!request.rootSearch && paths.isEmpty()) return false;

    const FilterStrategy strategy = request.filterStrategy();
    CollectStatementInput input;
    // SQLite cannot bind a column name as a parameter, so the name becomes part of the SQL text
    // and has to be quoted.
    input.column = quotedIdentifier(query.record->getName());
    input.clientKey = paths.clientKeyText();
    input.strategy = strategy;
    input.clientRows = hasClientFilterRows(paths, connection, strategy);
    input.rootSearch = request.rootSearch;
    input.hasPathList = paths.hasPathList();
    input.deep = request.isDeep();
    query.type = query.record->getType();
    const FilterSqlContext context(table);
    // The condition is kept in paths and not in a local because buildRootCollectQuery reads it
    // from there later.
    if (filterConditionText(request.filter, context, paths.filterText))
        input.filter = utf8Text(paths.filterText);
    query.patterns.clear();
    // Patterns are used only when no client filter rows answer for the paths. The SQL is built
    // from the same list that runRows binds later, so changing query.patterns after
    // buildCollectSql would put the two out of step.
    if (!input.clientRows) query.patterns = paths.patterns(source.getUrlVolumes(), strategy == kUrlsGlob);
    input.patterns = query.patterns;
    query.sql = buildCollectSql(input);
    paths.queryReady = true;
    return true;
}

// Rebuilds query in place for the second statement. Call it after buildCollectQuery with the same
// paths, since it takes the filter condition from paths.filterText and does not work it out from
// the request.
bool ValueCollection::buildRootCollectQuery(CollectQuery& query, MediaTable& table, Sqlite::Connection*,
                                            const CollectRequest& request, LookupPathSet& paths)
{
    paths.queryReady = false;
    const char8* attributeId = request.attribute ? request.attribute->getText8() : nullptr;
    query.record = attributeId ? table.findColumn(attributeId) : IPtr<IAttributeRecord>();
    if (!query.record) return false;
    if (!request.rootSearch && paths.isEmpty()) return false;
    CollectStatementInput input;
    input.column = quotedIdentifier(query.record->getName());
    input.hasPathList = paths.hasPathList();
    if (!paths.filterText.isEmpty()) input.filter = utf8Text(paths.filterText);
    query.type = query.record->getType();
    // Drops the first statement's patterns; left in place, they would be bound to SQL that was
    // built without them.
    query.patterns.clear();
    query.sql = buildRootCollectSql(input);
    paths.queryReady = true;
    return true;
}

int32 ValueCollection::collectValues(const CollectRequest& request)
{
    const FilterStrategy strategy = request.filterStrategy();
    logPrintf(source.getReadLogWriter(),
              "MediaDataBase::collectValues - FilterStrategy::%s %s ------start lookup------\n",
              filterStrategyName(strategy), request.isRaw() ? "raw" : "");
    MediaTable* table = source.getMediaTable();
    if (!table) return 1;
    Sqlite::Connection* connection = source.beginRead();
    if (!connection) return 1;

    LookupPathSet paths(request.pathList, [this](FPath* path) { return source.coversPath(path); });
    CollectQuery query;
    int32 result = 1;
    if (buildCollectQuery(paths, query, *table, connection, request))
    {
        IPtr<IMediaReceiver> receiver = receiverOf(request.receiver);
        // run points at query instead of copying it, so once buildRootCollectQuery has overwritten
        // query, the same run executes the second statement.
        const CollectRun run{connection, &query, request.isDeep(), receiver.get(),
                             query.record->getValueConverter()};
        const bool byUrls = strategy == kUrls || strategy == kUrlsGlob;
        // The client's own filter rows (and archive content) answer the first query;
        // the local files of a root search the second.
        const bool firstRuns = byUrls || !paths.hasPathList() || paths.hasArchivePaths();
        // For example, a root search with a path list but no archive paths, under a strategy other
        // than the two URL ones, gives firstRuns false and rootRuns true, so only the second
        // statement runs.
        const bool rootRuns = !byUrls && request.rootSearch;
        // isRaw alone decides what request.result is cast to, so the caller must pass the matching
        // type. A null raw result still runs the statements and drops their values; a null typed
        // result runs nothing and returns 1.
        if (request.isRaw())
        {
            RawCollectResult first, second;
            if (firstRuns) result = collectValuesRaw(run, first);
            if (rootRuns && buildRootCollectQuery(query, *table, connection, request, paths))
                result = collectValuesRaw(run, second);
            if (auto* target = static_cast<RawCollectResult*>(request.result))
            {
                // Merging is needed only when both sides hold values; otherwise one side moves
                // over whole. The target is replaced here, while the typed branch adds to the set
                // it is given.
                if (MediaIO::isCollectedValuesEmpty(second))
                    *target = std::move(first);
                else if (MediaIO::isCollectedValuesEmpty(first))
                    *target = std::move(second);
                else
                    *target = mergeRawValues(first, second);
            }
        }
        else if (auto* target = static_cast<CmBTreeSet*>(request.result))
        {
            if (byUrls || (firstRuns && !rootRuns))
            {
                result = collectTypedValues(run, *target);
            }
            else if (firstRuns)
            {
                // Reached only when both statements are due. Their values gather in this owning
                // set first, and target receives them together afterwards.
                CmBTreeSet both(3);
                both.setOwnership(CmContainer::kOwned);
                result = collectTypedValues(run, both);
                if (buildRootCollectQuery(query, *table, connection, request, paths))
                    result = collectTypedValues(run, both);
                target->addAllFrom(both);
            }
            else if (rootRuns && buildRootCollectQuery(query, *table, connection, request, paths))
            {
                result = collectTypedValues(run, *target);
            }
        }
    }
    // Pairs with the successful beginRead even when the build was refused. The statements are
    // already gone by now, as each lives only inside runRows.
    source.endRead(connection);
    return result;
}

RawCollectResult mergeRawValues(RawCollectResult& first, RawCollectResult& second)
{
    RawCollectResult merged;
    merged.type = first.type;
    switch (first.type)
    {
    case kAttributeText:
    case kAttributeObject:
        mergeSet(first.texts, second.texts);
        merged.texts = std::move(first.texts);
        break;
    case kAttributeInteger:
    case kAttributeYesNo:
        mergeSet(first.integers, second.integers);
        merged.integers = std::move(first.integers);
        break;
    case kAttributeReal:
        mergeSet(first.reals, second.reals);
        merged.reals = std::move(first.reals);
        break;
    default:
        break;
    }
    MediaIO::resetCollectedValues(first);
    MediaIO::resetCollectedValues(second);
    return merged;
}

} // namespace Quelmarsh::QmMedia::MediaService
