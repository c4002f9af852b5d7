/*
 * Builds, prepares and binds the insert and update statements whose columns follow the media
 * table's column list. buildSql writes the text, prepare compiles it, and bindAttributeColumns
 * fills the parameters by walking the list in the same order. The list used for binding must
 * therefore match the one the statement was prepared with; a column added or moved in between
 * would shift the parameters after it.
 */
#include "media/database/dynamicstatement.h"

#include "base/stringobject.h"
#include "framework/services/logentry.h"
#include "media/database/mediaurl.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/iattributes.h"
#include "media/model/iattributevalueconverter.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kTraceLevel = 4;

// The quoted value and flag column names of an entry.
std::string valueColumn(IAttributeRecord* record)
{
    return quotedIdentifier(record->getName());
}

std::string flagColumn(IAttributeRecord* record)
{
    return quotedIdentifier(std::string("f_") + record->getName());
}

// ", " + value column + "=?, " + flag column + "=?" for each entry.
void appendAssignments(const ColumnList& columns, std::string& sql)
{
    for (const auto& record : columns)
        sql += ", " + valueColumn(record.get()) + "=?, " + flagColumn(record.get()) + "=?";
}

// The text an object value's column converter makes of it, or nothing.
bool convertedText(IAttributeRecord* record, const FVariant& value, String& text)
{
    IAttributeValueConverter* converter = record->getValueConverter();
    if (!converter) return false;
    // The converter writes into a reference-counted object; its text is copied out before the
    // release, which happens on success and failure alike.
    auto* result = new StringObject;
    const bool converted = converter->toString(value, result);
    if (converted) text = *result;
    result->release();
    return converted;
}

// Binds the value; false when it binds nothing and the pair gets NULL.
bool bindValue(Sqlite::Statement& statement, int32 parameter, IAttributeRecord* record, const FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return statement.bindInt64(parameter, value.getInt());
    case FVariant::kFloat:
        return statement.bindDouble(parameter, value.getFloat());
    case FVariant::kString8:
    case FVariant::kString16:
    {
        String text;
        return text.fromVariant(value) && statement.bindString(parameter, text);
    }
    case FVariant::kObject:
    {
        String text;
        return convertedText(record, value, text) && statement.bindString(parameter, text);
    }
    default:
        return false;
    }
}

} // namespace

// Defined here because the unique_ptr can only delete a complete Sqlite::Statement, which the
// header merely declares.
DynamicStatement::~DynamicStatement()
{
    finalize();
}

// With a null connection the old statement is gone and nothing replaces it, so isPrepared answers
// false until a later prepare succeeds.
void DynamicStatement::prepare(const ColumnList& columns, Sqlite::Connection* connection)
{
    std::string sql;
    buildSql(columns, sql);
    finalize();
    if (connection) statement = std::make_unique<Sqlite::Statement>(connection, sql.c_str());
}

void DynamicStatement::finalize()
{
    statement.reset();
}

bool DynamicStatement::isPrepared() const
{
    return statement && statement->isConnectionValid() && statement->isStmtValid();
}

void InsertStatement::buildSql(const ColumnList& columns, std::string& sql) const
{
    buildInsertSql(columns, sql);
}

// Each column adds two names and two question marks: 2 columns give 3 + 4 = 7 parameters.
void buildInsertSql(const ColumnList& columns, std::string& sql)
{
    sql = "INSERT OR IGNORE INTO media (url, depth, volume_id";
    for (const auto& record : columns)
        sql += ", " + valueColumn(record.get()) + ", " + flagColumn(record.get());
    sql += ") VALUES (?, ?, ?";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += ", ?, ?";
    sql += ")";
}

int32 InsertStatement::insertRow(const ColumnList& columns, const MediaUrl& url, IAttributes* attributes)
{
    if (!isPrepared()) return 1;
    VarnholdAccess access;
    if (!access.isAlive()) return 1;

    Sqlite::Statement& statement = *getStatement();
    // A statement that has run must be reset before SQLite accepts new bindings.
    statement.reset();
    statement.bindText(1, url.getText().c_str());
    statement.bindInt(2, url.getDepth());
    statement.bindInt(3, url.getVolumeId());
    int32 parameter = 4;
    bindAttributeColumns(statement, columns, attributes, parameter);

    ILogWriter* writer = statement.getConnection()->getLogWriter();
    // The text is built again just for the trace, and shows question marks, not the bound values.
    if (writer && gLogLevel.load() >= kTraceLevel)
    {
        std::string sql;
        buildSql(columns, sql);
        logPrintf(writer, "%s\n", sql.c_str());
    }
    statement.execute();
    return 0;
}

void UpdateStatement::buildSql(const ColumnList& columns, std::string& sql) const
{
    sql.clear();
    appendAssignments(columns, sql);
    // The first assignment has no comma before it.
    sql = "UPDATE OR IGNORE media SET " + (sql.empty() ? sql : sql.substr(2)) + " WHERE url=?";
}

// The url assignment comes first, so the column assignments keep their leading comma. With 3
// columns they take parameters 2 to 7 and the id is 8.
void UpdateByIdStatement::buildSql(const ColumnList& columns, std::string& sql) const
{
    sql = "UPDATE OR IGNORE media SET url=?";
    appendAssignments(columns, sql);
    sql += " WHERE id=?";
}

// On return parameter is the next one free: starting at 1 with 3 columns it ends at 7, which is
// where the text of UpdateStatement has its url.
void bindAttributeColumns(Sqlite::Statement& statement, const ColumnList& columns, IAttributes* attributes,
                          int32& parameter)
{
    for (const auto& record : columns)
    {
        const char8* id = record->getName();
        FVariant value;
        uint32 flags = 0;
        if (attributes && attributes->get(id, value) == kResultOk &&
            bindValue(statement, parameter, record.get(), value))
        {
            // Widening the unsigned flags to 64 bits keeps a set top bit from turning the number
            // negative.
            if (attributes->getFlags(id, flags) == kResultOk)
                statement.bindInt64(parameter + 1, static_cast<int64>(flags));
            else
                statement.bindNull(parameter + 1);
        }
        else
        {
            // SQLite keeps bindings across a reset, so a skipped parameter would store the
            // previous row's value; NULL has to be bound explicitly.
            statement.bindNull(parameter);
            statement.bindNull(parameter + 1);
        }
        parameter += 2;
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
