/*
 * Inserts raw media-list entries as rows through one prepared statement that can be run again for
 * entry after entry. prepare has to come first, and execute needs the same column list, since
 * parameters are numbered by walking that list. Before binding, execute checks the statement, its
 * connection and the service in turn, and it leaves the reason of a failure in errorText.
 */
#include "media/database/rawinsertstatement.h"

#include "framework/services/logentry.h"
#include "media/database/mediaurl.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/service/varnholdaccess.h"

#include <sqlite3.h>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kTraceLevel = 4;

// Binds the value at the parameter; false when its kind binds nothing.
bool bindRawValue(Sqlite::Statement& statement, int32 parameter, const FVariant& value)
{
    // The answer decides in bindRawValues whether the flags are bound too, so a kind without a
    // case here ends as NULL in both columns.
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return statement.bindInt64(parameter, value.getInt());
    case FVariant::kFloat:
        return statement.bindDouble(parameter, value.getFloat());
    case FVariant::kString8:
        return statement.bindText(parameter, value.getString8());
    case FVariant::kString16:
    {
        String text(value.getString16());
        text.toMultiByte(kCP_Utf8);
        // An empty text is bound as "", so the column gets an empty text whatever text8 gives for
        // an empty string.
        return statement.bindText(parameter, text.isEmpty() ? "" : text.text8());
    }
    default:
        return false;
    }
}

} // namespace

RawDynamicStatement::~RawDynamicStatement() = default;

void RawDynamicStatement::prepare(const ColumnList& columns, Sqlite::Connection* connection)
{
    std::string sql;
    buildSql(columns, sql);
    // The old statement goes even when there is no connection, so execute then answers
    // "!statement" instead of running the text of an earlier column list.
    releaseStatement();
    if (connection) statement = std::make_unique<Sqlite::Statement>(connection, sql.c_str());
}

void RawDynamicStatement::releaseStatement()
{
    statement.reset();
}

void RawInsertStatement::buildSql(const ColumnList& columns, std::string& sql) const
{
    buildInsertSql(columns, sql);
}

bool RawInsertStatement::execute(const ColumnList& columns, const MediaUrl& url, const RawValueList& values)
{
    if (!statement)
    {
        errorText = "!statement";
        return false;
    }
    if (!statement->isConnectionValid())
    {
        errorText = "\"RawInsertStatement::execute\" && !statement->isConnectionValid ()";
        return false;
    }
    if (!statement->isStmtValid())
    {
        errorText = "\"RawInsertStatement::execute\" && !statement->isStmtValid ()";
        return false;
    }
    VarnholdAccess access;
    if (!access.isAlive())
    {
        errorText = "!mb.isAlive ()";
        return false;
    }

    // SQLite accepts new bindings on a stepped statement only after a reset.
    statement->reset();
    statement->bindText(1, url.getText().c_str());
    statement->bindInt(2, url.getDepth());
    statement->bindInt(3, url.getVolumeId());
    int32 parameter = 4;
    bindRawValues(*statement, columns, values, parameter);

    ILogWriter* writer = statement->getConnection()->getLogWriter();
    if (writer && gLogLevel.load() >= kTraceLevel) logPrintf(writer, "%s\n", statement->getSql());
    statement->step();
    int32 result = SQLITE_OK;
    if (statement->failed(&result))
    {
        errorText = std::to_string(result);
        return false;
    }
    return true;
}

void bindRawValues(Sqlite::Statement& statement, const ColumnList& columns, const RawValueList& values,
                   int32& parameter)
{
    for (const auto& record : columns)
    {
        const char8* id = record ? record->getName() : nullptr;
        std::shared_ptr<AttrRaw> raw = id && *id ? findRawValue(values, record.get()) : nullptr;
        if (raw && bindRawValue(statement, parameter, raw->value))
        {
            statement.bindInt64(parameter + 1, raw->flags);
        }
        else
        {
            // SQLite keeps bindings across a reset, so binding NULL explicitly keeps the previous
            // entry's value out of this row.
            statement.bindNull(parameter);
            statement.bindNull(parameter + 1);
        }
        // Advances for NULL columns too, so positions depend on the list alone: starting at 4, the
        // third column has its value at 8 and its flags at 9.
        parameter += 2;
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
