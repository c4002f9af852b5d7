#pragma once

#include "media/database/bulkinsertbase.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// Runs the root's SQL document "varnhold_insert.sql" line by line on the writer's
// connection, every statement of a line in turn, the lines read in the document's
// code page (65001 UTF-8; others are converted to UTF-8 first). The text comes from
// outside, so it runs under an ImportAuthorizer: only rows of the media table can
// change. The first line that fails (a denied statement too) rolls back every line
// before it and ends the import. Rows without volume id get theirs afterwards,
// whether the lines ran or not.
class BulkInsertMetaDataSQLWork : public BulkInsertBase
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkInsertMetaDataSQLWork, "QmMedia::MediaService::BulkInsertMetaDataSQLWork",
                              BulkInsertBase)

    static constexpr uint32 kUtf8CodePage = 65001;

    // Holds a reference to the root.
    BulkInsertMetaDataSQLWork(FPath* contentRoot, uint32 codePage);

    BulkInsertMetaDataSQLWork* clone() const override { return nullptr; }
    void modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;

    uint32 getCodePage() const { return codePage; }

    // Runs every statement of the UTF-8 text on the connection, each to its end; false
    // at the first that fails to prepare or to run.
    static bool executeLine(Sqlite::Connection* connection, const std::string& line);

private:
    uint32 codePage;
};

} // namespace Quelmarsh::QmMedia::MediaService
