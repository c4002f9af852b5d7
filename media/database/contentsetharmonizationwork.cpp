/*
 * Corrects content set and library names in the media table with plain SQL. execute takes the
 * writer's connection and log and runs the two repairs one after the other, content sets first.
 * Both work alike: count the affected rows, stop if there are none, run one UPDATE, then count
 * again with the same query. That second count, not the result of the UPDATE, decides whether the
 * log says fixed.
 */
#include "media/database/contentsetharmonizationwork.h"

#include "framework/services/logentry.h"
#include "media/database/mediabasewriter.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/service/varnholdaccess.h"

#include <optional>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass ContentSetHarmonizationWork::metaClassRecord("QmMedia::MediaService::ContentSetHarmonizationWork",
                                                       nullptr, nullptr, &DataBaseWork::metaClassRecord);

namespace
{

// File-system media whose content set has an archived set's id but not its text.
constexpr const char8* kCountWrongContentSets =
    "WITH RealContentId AS (  SELECT MediaContentSet, lower(substr(MediaContentSet,-26)) AS ID FROM media "
    "WHERE url LIKE 'qyxsound:%' GROUP BY MediaContentSet ) SELECT count(*) FROM media JOIN RealContentId ON "
    "lower(substr(media.MediaContentSet,-26))=RealContentId.ID AND RealContentId.MediaContentSet != "
    "media.MediaContentSet WHERE url LIKE 'file:%' ";

// The EXISTS clause keeps media without an archived counterpart out of the update; without it both
// subqueries would find nothing and set their columns to NULL. SQLite evaluates the right-hand
// sides against the row as it was, so the second subquery still sees the old MediaContentSet.
constexpr const char8* kFixWrongContentSets =
    "WITH RealContentId AS ( SELECT MediaContentSet, MediaLibraryName, lower (substr (MediaContentSet, -26)) "
    "AS SetID FROM media WHERE url LIKE 'qyxsound:%' GROUP BY MediaContentSet ) UPDATE media SET "
    "MediaContentSet = ( SELECT RealContentId.MediaContentSet FROM RealContentId WHERE lower (substr "
    "(media.MediaContentSet, -26)) = RealContentId.SetID ) , MediaLibraryName = ( SELECT "
    "RealContentId.MediaLibraryName FROM RealContentId WHERE lower (substr (media.MediaContentSet, -26)) = "
    "RealContentId.SetID ) WHERE url LIKE 'file:%' AND EXISTS (SELECT 1 FROM RealContentId WHERE "
    "RealContentId.SetID = lower (substr (media.MediaContentSet, -26))); ";

// ISNULL binds tighter than NOT, so the condition reads: no library name, but a content set. When
// there is no "|", the fix stores an empty text rather than NULL, so such a row is not counted
// again.
constexpr const char8* kCountEmptyLibraryNames =
    "SELECT count(*) FROM media WHERE MediaLibraryName ISNULL AND NOT MediaContentSet ISNULL";

// SUBSTR from position 0 gives one character less than asked: the text before the "|".
constexpr const char8* kFixEmptyLibraryNames =
    "UPDATE media SET MediaLibraryName = TRIM(SUBSTR(MediaContentSet, 0, INSTR(MediaContentSet ,'|'))) "
    "WHERE MediaLibraryName ISNULL AND NOT MediaContentSet ISNULL";

// The count the query yields, or none when it yields no row.
std::optional<int64> countOf(Sqlite::Connection* connection, const char8* sql)
{
    // A count(*) query yields one row even over an empty table, so no row here means the query
    // failed.
    Sqlite::Statement query(connection, sql);
    if (!query.step()) return std::nullopt;
    return query.getInt64(0);
}

void repairContentSets(Sqlite::Connection* connection, ILogWriter* log)
{
    const std::optional<int64> wrong = countOf(connection, kCountWrongContentSets);
    if (!wrong || *wrong < 0)
    {
        logPrintf(log, "ContentSetHarmonizationWork: Error searching wrong contentset ids\n");
        return;
    }
    if (*wrong == 0) return;
    logPrintf(log, "ContentSetHarmonizationWork: %i media with wrong content set id\n", int(*wrong));
    if (!connection->exec(kFixWrongContentSets))
        logPrintf(log, "ContentSetHarmonizationWork: Failed to fix contentset ids\n");
    // Counted again even after a failed UPDATE; a recount that fails leaves no value and is logged
    // as not fixed.
    const std::optional<int64> left = countOf(connection, kCountWrongContentSets);
    if (left && *left > 0)
        logPrintf(log, "ContentSetHarmonizationWork: Still %i media with wrong content set id\n", int(*left));
    else
        logPrintf(log, left && *left == 0 ? "fixed\n" : "not fixed\n");
}

void repairLibraryNames(Sqlite::Connection* connection, ILogWriter* log)
{
    const std::optional<int64> empty = countOf(connection, kCountEmptyLibraryNames);
    if (!empty || *empty < 0)
    {
        logPrintf(log, "ContentSetHarmonizationWork: Error searching empty library names\n");
        return;
    }
    if (*empty == 0) return;
    logPrintf(log, "ContentSetHarmonizationWork: %i media with empty library name\n", int(*empty));
    if (!connection->exec(kFixEmptyLibraryNames))
        logPrintf(log, "ContentSetHarmonizationWork: Failed to fix empty library names\n");
    const std::optional<int64> left = countOf(connection, kCountEmptyLibraryNames);
    if (left && *left > 0)
        logPrintf(log, "ContentSetHarmonizationWork: Still %i media with empty library names\n", int(*left));
    else
        logPrintf(log, left && *left == 0 ? "fixed\n" : "not fixed\n");
}

} // namespace

void ContentSetHarmonizationWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!writer || !access.isActive()) return;
    const IPtr<ILogWriter> log = writer->getLogWriter();
    logPrintf(log.get(), "DataBaseWork - ContentSetHarmonizationWork::execute: ------------\n");
    Sqlite::Connection* connection = writer->getConnection();
    if (!connection) return;
    // The order matters: the first repair can change MediaContentSet and copy over a library name
    // that is NULL, and the second derives missing names from the content set as it then stands.
    repairContentSets(connection, log.get());
    repairLibraryNames(connection, log.get());
}

} // namespace Quelmarsh::QmMedia::MediaService
