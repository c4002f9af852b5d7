/*
 * Fills two filter tables from the media table with INSERT ... SELECT statements, for the content
 * paths given at construction. Both steps describe their table in a Target and share
 * addFilterRows, which checks access, derives the client key, looks for rows stored under it and
 * only then inserts. The steps pass nothing to each other; each computes the key anew from the
 * same path list.
 */
#include "media/database/clientcontentfilterwork.h"

#include "framework/services/logentry.h"
#include "media/database/lookuppathset.h"
#include "media/database/mediabasewriter.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass ClientContentFilterPreparationWork::metaClassRecord(
    "QmMedia::MediaService::ClientContentFilterPreparationWork", nullptr, nullptr,
    &DataBaseWork::metaClassRecord);

// One of the two filter tables and what a row of it records.
struct ClientContentFilterPreparationWork::Target
{
    const char8* logLine;
    const char8* table;
    const char8* selection; // after the key: the selected column and its source
    bool distinct;
};

// A null name becomes the empty string, because std::string must not be built from a null pointer.
ClientContentFilterPreparationWork::ClientContentFilterPreparationWork(const char8* clientName,
                                                                       FUnknown* contentPaths)
    : clientName(clientName ? clientName : ""), contentPaths(contentPaths)
{
    reportChange = true;
}

void ClientContentFilterPreparationWork::execute(MediaBaseWriter* writer)
{
    execute_add_MediaId_Filter(writer);
    execute_add_VolumeId_Filter(writer);
}

void ClientContentFilterPreparationWork::execute_add_MediaId_Filter(MediaBaseWriter* writer)
{
    addFilterRows(
        writer,
        {"DataBaseWork - ClientContentFilterPreparationWork::execute_add_MediaId_Filter ------------\n",
         "filter_media_id (client, media_id)", ", id from media", false});
}

void ClientContentFilterPreparationWork::execute_add_VolumeId_Filter(MediaBaseWriter* writer)
{
    // Many media rows can share one volume, so DISTINCT reduces them to a single row per volume
    // id.
    addFilterRows(writer, {"ClientContentFilterPreparationWork::execute_add_VolumeId_Filter ------------\n",
                           "filter_volume_id (client, volume_id)", ", volume_id from media", true});
}

void ClientContentFilterPreparationWork::addFilterRows(MediaBaseWriter* writer, const Target& target)
{
    VarnholdAccess access;
    if (!writer || !access.isActive()) return;
    const IPtr<ILogWriter> log = writer->getLogWriter();
    logPrintf(log.get(), "%s", target.logLine);

    Sqlite::Connection* connection = writer->getConnection();
    const LookupPathSet paths(contentPaths.get(), [writer](FPath* path) { return writer->coversPath(path); });
    if (paths.isEmpty() || !connection) return;
    const std::string& key = paths.clientKeyText();
    // Cuts the name off at the first blank: "filter_media_id (client, media_id)" gives
    // "filter_media_id". The blank must be there, since find otherwise returns npos, which is no
    // usable length.
    const std::string table(target.table, std::string_view(target.table).find(' '));

    const std::string count = "SELECT count(*) FROM " + table + " WHERE client=" + key + " LIMIT 1";
    {
        // The block destroys the counting statement before the insert into the same table is
        // prepared.
        Sqlite::Statement query(connection, count.c_str());
        if (query.step() && query.getInt64(0) > 0) return;
    }

    // With two patterns the volume statement reads: INSERT into filter_volume_id (client,
    // volume_id) SELECT DISTINCT key, volume_id from media WHERE ( ( url GLOB ? ) OR ( url GLOB ?
    // ) ).
    std::string sql = std::string("INSERT into ") + target.table + " SELECT " +
                      (target.distinct ? "DISTINCT " : "") + key + target.selection + " WHERE ( ";
    const std::vector<PathPattern> patterns = paths.patterns(writer->getVolumes(), true);
    for (size_t index = 0; index < patterns.size(); ++index)
        sql += index == 0 ? "( url GLOB ? )" : " OR ( url GLOB ? )";
    sql += " )";

    Sqlite::Statement insert(connection, sql.c_str());
    // SQLite numbers its parameters from 1, so pattern 0 goes to parameter 1.
    for (size_t index = 0; index < patterns.size(); ++index)
        insert.bindText(static_cast<int32>(index) + 1, patterns[index].text.c_str());
    if (gLogLevel.load() > 3) logPrintf(log.get(), "%s\n", sql.c_str());
    insert.execute();
}

} // namespace Quelmarsh::QmMedia::MediaService
