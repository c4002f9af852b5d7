/*
 * Keeps the writer's prepared statements: a fixed set reached by index, three built from the
 * table's columns, and a cache keyed by SQL text. All belong to the current connection, so they
 * are made once it is acquired and dropped when it is given back or the database is locked.
 */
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

// Statement texts are made from column and attribute lists; past this many the cache
// starts afresh rather than grow with every list it meets.
constexpr size_t kCachedStatementLimit = 64;

} // namespace

Sqlite::Statement* MediaBaseWriter::getCachedStatement(const std::string& sql)
{
    if (!connection) return nullptr;
    auto found = cachedStatements.find(sql);
    if (found != cachedStatements.end() && found->second->isStmtValid()) return found->second.get();
    // Only a new text can empty the cache: with 64 held, the 65th leaves itself alone in it.
    // Pointers returned earlier die with the clear, so use one before asking for another text.
    if (found == cachedStatements.end() && cachedStatements.size() >= kCachedStatementLimit)
        cachedStatements.clear();
    auto& slot = cachedStatements[sql];
    // Also replaces an entry whose statement is no longer valid.
    slot = std::make_unique<Sqlite::Statement>(connection, sql.c_str());
    return slot.get();
}

void MediaBaseWriter::prepareStatements()
{
    if (!connection) return;
    for (int32 i = 0; i < kFixedStatementCount; ++i)
        fixedStatements[i] = std::make_unique<Sqlite::Statement>(connection, kFixedStatementTexts[i]);
    // Asked for at each preparation, so the statements follow the table's present columns.
    const ColumnList columns = table->getColumns();
    insertStatement.prepare(columns, connection);
    updateStatement.prepare(columns, connection);
    updateByIdStatement.prepare(columns, connection);
}

void MediaBaseWriter::finalizeStatements()
{
    for (auto& statement : fixedStatements)
        statement.reset();
    cachedStatements.clear();
    insertStatement.finalize();
    updateStatement.finalize();
    updateByIdStatement.finalize();
}

} // namespace Quelmarsh::QmMedia::MediaService
