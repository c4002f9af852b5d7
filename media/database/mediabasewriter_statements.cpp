#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/sqlite/sqlitestatement.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// In the order of MediaBaseWriter::FixedStatement.
constexpr const char8* kFixedStatementTexts[MediaBaseWriter::kFixedStatementCount] = {
    "UPDATE OR IGNORE media SET url=?, depth=?,FileName=? WHERE url=?",
    "UPDATE OR IGNORE media SET url=? || substr (url,?,10000), depth=depth+? WHERE url GLOB ?",
    "DELETE FROM media WHERE url=?",
    "DELETE FROM media WHERE url GLOB ?",
    "INSERT INTO volumes (id, serial, root, name, flags) VALUES (?,?,?,?,?)",
};

} // namespace

void MediaBaseWriter::prepareStatements()
{
    if (!connection) return;
    for (int32 i = 0; i < kFixedStatementCount; ++i)
        fixedStatements[i] = std::make_unique<Sqlite::Statement>(connection, kFixedStatementTexts[i]);
    const ColumnList columns = table->getColumns();
    insertStatement.prepare(columns, connection);
    updateStatement.prepare(columns, connection);
    updateByIdStatement.prepare(columns, connection);
}

void MediaBaseWriter::finalizeStatements()
{
    for (auto& statement : fixedStatements)
        statement.reset();
    insertStatement.finalize();
    updateStatement.finalize();
    updateByIdStatement.finalize();
}

} // namespace Quelmarsh::QmMedia::MediaService
