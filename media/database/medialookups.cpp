/*
 * Builds and runs the SELECT statements that read media from one database file. lookupChilds turns
 * a scan request into one or two statements, and executeLookup steps through each and delivers the
 * rows to the receiver in growing blocks; readMedium, lookupMedium and countMedia answer for a
 * single path without a receiver. Reads that need the column list follow a fixed order: borrow a
 * connection, take the file's shared lock, then take the column lock. A borrowed connection has to
 * reach endRead, so the tests that can return early come before beginRead.
 */
#include "media/database/medialookups.h"

#include "base/codepage.h"
#include "base/fthread.h"
#include "base/timerclock.h"
#include "framework/services/logentry.h"
#include "media/database/filtersql.h"
#include "media/database/lookuppathset.h"
#include "media/database/mediareadsource.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/rawsqlfilter.h"
#include "media/database/receiverhooks.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/iattributes.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/medialist.h"
#include "media/model/proxymedium.h"

#include <algorithm>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The kLine values are only printed in the log's "line" field, where they tell which branch of
// executeLookup wrote the entry. They do not follow the line numbers of this source.
constexpr int32 kLineBlockHandedOver = 2160;
constexpr int32 kLineRowsEnded = 2079;
constexpr int32 kLineStopped = 2087;
constexpr int32 kLineProgress = 2099;
// Progress is logged at 1, 10, 100 and so on up to this row count; after that the mark stops
// growing and the row counter has passed it.
constexpr int32 kLastProgressMark = 100000;

bool tracing(ILogWriter* writer)
{
    return writer && gLogLevel.load() > 3;
}

// Takes the file's shared lock before a reader takes the column lock: the writer
// changes columns only inside its exclusive transaction, so a reader that held the
// column lock while it waited for the file would wait for the writer, and the writer
// for it.
void holdFileForReading(Sqlite::Connection* connection)
{
    // The statement ends with this function, but SQLite keeps the shared lock until the
    // transaction ends. The connection must therefore be inside a transaction; outside one the
    // lock would go with the statement.
    Sqlite::Statement first(connection, "SELECT 1 FROM sqlite_master LIMIT 1");
    first.step();
}

int32 millisecondsSince(uint64 start)
{
    return static_cast<int32>(getSystemTimeMs() - start);
}

// The block of media being filled, with its own reference; each hand-over gives the
// receiver one reference and starts a new block.
class MediaBlock
{
public:
    MediaBlock() : list(owned(new ListAdapter<IMedium>)) {}

    int32 size() { return list->size(); }
    void add(IMedium* medium) { list->addItem(medium); }
    void handTo(IMediaReceiver* receiver)
    {
        // This reference is the receiver's to release. The block's own one is dropped when list is
        // replaced, so a receiver may keep the old list while the next one fills.
        list->addRef();
        receiver->onResult(list.get());
        list = owned(new ListAdapter<IMedium>);
    }

private:
    IPtr<ListAdapter<IMedium>> list;
};

} // namespace

const char* filterStrategyName(FilterStrategy strategy)
{
    switch (strategy)
    {
    case kMediaId:
        return "kMediaId";
    case kUrls:
        return "kUrls";
    case kUrlsGlob:
        return "kUrlsGlob";
    default:
        return "kVolumeId";
    }
}

bool hasClientFilterRows(const LookupPathSet& paths, Sqlite::Connection* connection, FilterStrategy strategy)
{
    const char* table = clientFilterTable(strategy);
    // A strategy without a filter table gives a null name here, which must not reach the SQL text.
    if (paths.isEmpty() || !table) return false;
    const std::string sql =
        std::string("SELECT count(*) FROM ") + table + " WHERE client=" + paths.clientKeyText() + " LIMIT 1";
    Sqlite::Statement count(connection, sql.c_str());
    // count(*) yields a row even when nothing matches, so the number has to be tested as well as
    // step().
    return count.step() && count.getInt64(0) > 0;
}

int32 MediaLookups::lookupChilds(const ScanRequest& request)
{
    IPtr<IMediaReceiver> receiver = receiverOf(request.receiver);
    if (!receiver) return 1;
    ILogWriter* writer = source.getReadLogWriter();
    const FilterStrategy strategy = request.filterStrategy();
    logPrintf(writer, "PERFORMANCE: MediaDataBase::lookupChilds - FilterStrategy::%s ...\n",
              filterStrategyName(strategy));

    LookupPathSet paths(request.pathList, [this](FPath* path) { return source.coversPath(path); });
    // A root search needs no paths; for other requests an empty set means there is nothing to look
    // up.
    if (!request.rootSearch && paths.isEmpty()) return 1;
    MediaTable* table = source.getMediaTable();
    if (!table) return 1;
    Sqlite::Connection* connection = source.beginRead();
    if (!connection) return 1;
    // Must stay ahead of the column reader on the next statement; the other order can deadlock
    // with the writer.
    holdFileForReading(connection);
    // The select list and the reading of the rows must see the same columns.
    MediaTable::ColumnsReader columnsHeld(*table);

    LookupStatementInput input;
    String columns;
    table->selectColumns(columns);
    input.columns = utf8Text(columns);
    FilterSqlContext context(*table);
    context.setRawValues(request.hasFilter());
    String filterText;
    // When no condition text results, input.filter stays empty and the log shows it as EMPTY.
    if (filterConditionText(request.filter, context, filterText)) input.filter = utf8Text(filterText);
    input.strategy = strategy;
    input.clientRows = hasClientFilterRows(paths, connection, strategy);
    input.clientKey = paths.clientKeyText();
    input.rootSearch = request.rootSearch;
    input.hasPathList = paths.hasPathList();
    input.deep = request.deep;
    // With client rows the patterns stay empty, and the statement is built from the client key
    // instead.
    if (!input.clientRows) input.patterns = paths.patterns(source.getUrlVolumes(), strategy == kUrlsGlob);
    // Paired with removePendingWork below. No return may be added between the two, or the receiver
    // would keep waiting for work that has ended.
    receiver->addPendingWork();

    const LookupStatements statements = buildLookupStatements(input);
    if (tracing(writer))
        logPrintf(writer, "%s\n", statements.first.display.c_str());
    else
        logPrintf(writer, "MediaDataBase::lookupChilds - filterString = %s\n",
                  input.filter.empty() ? "EMPTY" : input.filter.c_str());

    int32 result = 1;
    {
        // The block ends the guard before the connection is given back, so the guard cannot act on
        // a connection that someone else has borrowed by then.
        MediaReceiverLookupGuard guard(connection, receiver);
        result =
            executeLookup(connection, statements.first.sql, statements.bindPaths, input.patterns, request);
        if (statements.second)
        {
            if (tracing(writer)) logPrintf(writer, "%s\n", statements.second->display.c_str());
            // The second answer replaces the first. If the receiver stopped during the first
            // statement and still says so, executeLookup returns 1 here before it reads a row.
            // This statement takes no path bindings, hence the false.
            result = executeLookup(connection, statements.second->sql, false, input.patterns, request);
        }
    }
    receiver->removePendingWork();
    source.endRead(connection);
    return result;
}

int32 MediaLookups::executeLookup(Sqlite::Connection* connection, const std::string& sql, bool bindPaths,
                                  const std::vector<PathPattern>& patterns, const ScanRequest& request)
{
    IPtr<IMediaReceiver> receiver = receiverOf(request.receiver);
    MediaTable* table = source.getMediaTable();
    if (!receiver || !table) return 1;
    ILogWriter* writer = source.getReadLogWriter();
    // lookupChilds already holds a reader on the same table when it calls this method, so one
    // thread must be able to hold two. Taking it here also covers direct callers.
    MediaTable::ColumnsReader columnsHeld(*table);
    const bool raw = request.rawResults();
    std::string columns;
    if (raw)
    {
        String list;
        table->selectColumns(list);
        columns = utf8Text(list);
    }

    Sqlite::Statement query(connection, sql.c_str());
    if (bindPaths) bindPathPatterns(query, patterns, request.deep);
    if (receiverStops(receiver)) return 1;
    // Declared after the query and so destroyed before it: a cancel must not reach a statement
    // that no longer exists.
    QueryCancelAutoHook hook(query, receiver);

    int32 blockSize = kFirstBlockSize;
    const uint64 start = getSystemTimeMs();
    int32 results = 0;
    int32 progressMark = 1;
    bool columnsDue = true;
    MediaBlock block;
    for (;;)
    {
        // Asked again for every row, so the receiver can change its limit during the lookup. A
        // negative maximum switches off the hand-overs in between, and the rows arrive as one
        // block at the end.
        const int32 maximum = receiver->getMaxBlockSize();
        if (block.size() >= blockSize && maximum >= 0)
        {
            // Sets the size of the next block, not of the one about to be handed over. With a
            // maximum of 300 the blocks hold 50, 100, 200 and then 300 rows. A maximum below 50
            // does not shrink the first size.
            if (blockSize < maximum) blockSize = std::min(blockSize * 2, maximum);
            // A stop seen here discards the filled block, as the receiver no longer takes results.
            if (receiverStops(receiver)) return 1;
            block.handTo(receiver);
            // Each raw block has to name its columns again, because a receiver gets the blocks as
            // separate lists.
            columnsDue = true;
            Base::Thread::sleepMs(1);
            logPrintf(writer, "PERFORMANCE: MediaDataBase::lookupChilds [%i results] %i ms (line %i )\n",
                      results, millisecondsSince(start), kLineBlockHandedOver);
        }
        if (receiverStops(receiver)) return 1;
        // Also reached when a cancel interrupts the statement inside step(), hence the second look
        // at the receiver. Without a stop the last block is handed over even if it is empty:
        // exactly 50 rows give a block of 50 and then an empty one, and no rows give a single
        // empty one. Both branches answer 0.
        if (!query.step())
        {
            if (!receiverStops(receiver))
            {
                block.handTo(receiver);
                logPrintf(writer, "PERFORMANCE: MediaDataBase::lookupChilds [%i results] %i ms (line %i )\n",
                          results, millisecondsSince(start), kLineRowsEnded);
            }
            else
            {
                logPrintf(
                    writer,
                    "PERFORMANCE: MediaDataBase::lookupChilds [%i results] %i ms - receiver Canceled or Full "
                    "- (line %i )\n",
                    results, millisecondsSince(start), kLineStopped);
            }
            return 0;
        }
        if (++results == progressMark)
        {
            logPrintf(writer, "PERFORMANCE: MediaDataBase::lookupChilds [%i results] %i ms (line %i)\n",
                      progressMark, millisecondsSince(start), kLineProgress);
            if (progressMark < kLastProgressMark) progressMark *= 10;
        }
        FNPath* path = table->pathFromRow(query, kCP_Utf8);
        // The row has already been counted in results, so the logged number can exceed the media
        // delivered. columnsDue is untouched, which leaves the column names to the next row that
        // has a path.
        if (!path) continue;
        IPtr<ProxyMedium> medium = owned(ProxyMedium::createWithPath(path->asInterface(), nullptr));
        // pathFromRow hands over a reference, which has to be given back on this side.
        path->release();
        IAttributes* attributes = medium->getAttributes();
        if (raw)
        {
            if (columnsDue) attributes->set("RawColumns", FVariant(columns.c_str()), 0);
            table->getRawAttributesFromQuery(query, attributes, kCP_Utf8);
            // A reader takes a set with the column names and no data for a bare header and
            // drops it: a row without values that names the columns gets empty data.
            if (columnsDue && !attributes->contains("RawData"))
                attributes->set(
                    "RawData",
                    FVariant(static_cast<IStreamable*>(new MediaIO::MediumSerializer::MemoryStream), true),
                    0);
            columnsDue = false;
        }
        else
        {
            table->readAttributes(query, attributes, kCP_Utf8);
        }
        block.add(medium.get());
    }
}

// Reads the row whose URL equals the path's URL exactly, without patterns. A missing row leaves
// the result at 1 and the attributes unread.
int32 MediaLookups::readMedium(FPath* path, IAttributes* attributes)
{
    if (!path || !attributes || !source.coversPath(path)) return 1;
    MediaTable* table = source.getMediaTable();
    if (!table) return 1;
    const MediaUrl url(path, source.getUrlVolumes());
    Sqlite::Connection* connection = source.beginRead();
    if (!connection) return 1;
    holdFileForReading(connection);
    int32 result = 1;
    {
        MediaTable::ColumnsReader columnsHeld(*table);
        String columns;
        table->selectColumns(columns);
        const std::string sql = "SELECT " + utf8Text(columns) + " FROM media WHERE url=?";
        if (gLogLevel.load() > 3) logPrintf(source.getReadLogWriter(), "%s\n", sql.c_str());
        Sqlite::Statement query(connection, sql.c_str());
        query.bindText(1, url.getText().c_str());
        if (query.step())
        {
            table->readAttributes(query, attributes, kCP_Utf8);
            result = 0;
        }
    }
    source.endRead(connection);
    return result;
}

IMedium* MediaLookups::lookupMedium(FPath* path)
{
    // readMedium makes the same test again; doing it here first avoids creating a medium for a
    // path the file does not cover.
    if (!path || !source.coversPath(path)) return nullptr;
    ProxyMedium* medium = ProxyMedium::create();
    // On failure the reference from create() has to be released here, since the caller only gets
    // null.
    if (readMedium(path, medium->getAttributes()) != 0)
    {
        medium->release();
        return nullptr;
    }
    // The medium is given a path object of its own rather than the caller's. If none can be made,
    // the medium is still returned with the attributes that were read.
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, path->asInterface());
    if (copy)
    {
        medium->setPath(copy->asInterface());
        copy->release();
    }
    return medium;
}

int32 MediaLookups::countMedia(FPath* path, int32 limit)
{
    if (!path || !source.coversPath(path)) return 0;
    // Brackets, "*" and "?" in folder names match only themselves.
    MediaUrl pattern(path, source.getUrlVolumes());
    pattern.toGlobChildren(true);
    // No column lock is taken here because count(*) needs no column list, so the file lock does
    // not have to be secured first.
    Sqlite::Connection* connection = source.beginRead();
    if (!connection) return -1;
    std::string sql = "SELECT count(*) FROM media WHERE url GLOB ?";
    if (limit > 0) sql += " LIMIT " + std::to_string(limit);
    if (gLogLevel.load() > 3) logPrintf(source.getReadLogWriter(), "%s\n", sql.c_str());
    // Stays -1 if the statement yields no row. copyMediaTo depends on the difference: 0 ends the
    // copy as done, while a negative count makes it fail.
    int32 count = -1;
    {
        Sqlite::Statement query(connection, sql.c_str());
        query.bindText(1, pattern.getText().c_str());
        if (query.step()) count = query.getInt(0);
    }
    source.endRead(connection);
    return count;
}

} // namespace Quelmarsh::QmMedia::MediaService
