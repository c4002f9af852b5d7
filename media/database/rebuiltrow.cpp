/*
 * Merges a rebuilt medium into its stored row. The stored values are read into a temporary set,
 * those that the file alone decides are dropped, the rebuilt values are laid over the rest and the
 * result is written back. The read has to come first, because the update sets every column and
 * makes those missing from the set NULL.
 */
#include "media/database/rebuiltrow.h"

#include "framework/services/logentry.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/rowstatements.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/attributecopy.h"
#include "media/model/pattributes.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

bool isTakenFromFile(const char8* attributeId)
{
    static constexpr std::array<const char8*, 7> kFromFile{
        "FilePath", "FileName", "FileType", "FileDCreated", "FileDModified", "FileSize", "FileWriteProtect"};
    if (!attributeId) return false;
    for (const char8* id : kFromFile)
        if (std::strcmp(id, attributeId) == 0) return true;
    return false;
}

void readStoredRow(MediaBaseWriter* writer, const MediaUrl& url, IAttributes* row)
{
    MediaTable* table = writer->getMediaTable();
    if (!table || !row) return;
    MediaTable::ColumnsReader columns(*table);
    String selectList;
    table->selectColumns(selectList);
    const std::string sql =
        std::string("SELECT ") + Sqlite::utf8Copy(selectList).text8() + " FROM media WHERE url=?";
    if (gLogLevel.load() > 3) logPrintf(writer->getLogWriter().get(), "%s\n", sql.c_str());
    if (Sqlite::Statement* query = writer->getCachedStatement(sql))
    {
        query->bindText(1, url.getText().c_str());
        if (query->step()) table->readAttributes(*query, row, kCP_Utf8);
        // The statement is cached and shared; resetting it ends the read, which SQLite would
        // otherwise keep open on the row while the update follows.
        query->reset();
    }
}

void rewriteRebuiltRow(MediaBaseWriter* writer, const MediaUrl& url, IAttributes* rebuilt)
{
    MediaTable* table = writer->getMediaTable();
    if (!table || !rebuilt) return;
    auto row = owned<IAttributes>(new PAttributes);
    readStoredRow(writer, url, row.get());
    // The ids are copied before anything is removed, since removing during the walk would shift
    // the indexes.
    std::vector<std::string> fromFile;
    for (int32 i = 0; i < row->count(); ++i)
        if (const char8* id = row->nameAt(i); isTakenFromFile(id)) fromFile.emplace_back(id);
    for (const std::string& id : fromFile)
        row->remove(id.c_str());
    // With a stored rating and a stored "FileWriteProtect" that the rebuilt set both lacks, the
    // rating survives, while "FileWriteProtect" was removed above and becomes NULL.
    syncAttributes(rebuilt, row.get(), kSyncAddFromSource);
    runUpdateByUrl(writer->getUpdateStatement(), table, url, row.get());
}

} // namespace Quelmarsh::QmMedia::MediaService
