/*
 * Carries an SQL statement from preparation through binding, stepping and reading to finalization.
 * The codes of preparing, binding and stepping land in lastResult, which failed reads; preparing
 * and stepping also go through the connection's retryWhileBusy. The usual order is construct,
 * bind, step, read the columns, then reset before binding again. Unless noTransaction is set, the
 * query classes begin a transaction once the statement is prepared and commit it in the
 * destructor.
 */
#include "media/database/sqlite/sqlitestatement.h"

#include "base/fstring.h"
#include "framework/services/logentry.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqliteresult.h"

#include <sqlite3.h>

namespace Quelmarsh::Sqlite
{

Statement::Statement(Connection* connection, const char8* sql)
    : connection(connection), logWriter(connection ? connection->getLogWriter() : nullptr)
{
    if (!connection || !sql) return;
    sqlite3* handle = connection->getHandle();
    lastResult =
        connection->retryWhileBusy([&] { return sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr); });
    // A failure leaves stmt null, the mark of an unusable statement that the other methods test.
    if (lastResult != SQLITE_OK)
    {
        log(lastResult);
        connection->noteResult(lastResult);
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}

Statement::~Statement()
{
    // Runs before the members are destroyed, so the native statement is gone before the reference
    // on the connection is dropped.
    finalize();
}

void Statement::log(int32 result) const
{
    logResult(connection ? connection->getHandle() : nullptr, result, logWriter.get());
}

bool Statement::execute()
{
    step();
    // reset leaves lastResult alone, so failed still tells how the step went.
    reset();
    return true;
}

bool Statement::storeBindResult(int32 result)
{
    lastResult = result;
    if (result == SQLITE_OK) return true;
    log(result);
    return false;
}

bool Statement::bindText(int32 index, const char8* text)
{
    if (!stmt) return storeBindResult(SQLITE_ERROR);
    if (!text) return bindNull(index);
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; bindString depends on it, since its
    // UTF-8 copy dies when it returns.
    return storeBindResult(sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT));
}

bool Statement::bindString(int32 index, const String& text)
{
    if (!stmt) return storeBindResult(SQLITE_ERROR);
    String utf8 = utf8Copy(text);
    return bindText(index, utf8.text8());
}

bool Statement::bindInt(int32 index, int32 value)
{
    return storeBindResult(stmt ? sqlite3_bind_int(stmt, index, value) : SQLITE_ERROR);
}

bool Statement::bindInt64(int32 index, int64 value)
{
    return storeBindResult(stmt ? sqlite3_bind_int64(stmt, index, value) : SQLITE_ERROR);
}

bool Statement::bindDouble(int32 index, double value)
{
    return storeBindResult(stmt ? sqlite3_bind_double(stmt, index, value) : SQLITE_ERROR);
}

bool Statement::bindNull(int32 index)
{
    return storeBindResult(stmt ? sqlite3_bind_null(stmt, index) : SQLITE_ERROR);
}

bool Statement::step()
{
    if (!stmt) return false;
    for (int32 expiredSteps = 0;; ++expiredSteps)
    {
        lastResult = connection->retryWhileBusy([&] { return sqlite3_step(stmt); });
        if (lastResult == SQLITE_ROW) return true;
        // Rows have returned above, so the connection hears of SQLITE_DONE and of failures only.
        connection->noteResult(lastResult);
        // The schema changed under the statement: try it afresh, but not for ever,
        // since one that cannot be prepared again stays expired.
        if (lastResult != SQLITE_ERROR || !sqlite3_expired(stmt) || expiredSteps == kExpiredRetries)
            return false;
        // After the reset the next sqlite3_step can prepare the statement again from its SQL. With
        // kExpiredRetries at 3, one that stays expired is stepped four times in all.
        reset();
    }
}

void Statement::reset()
{
    if (!stmt) return;
    // sqlite3_reset repeats the error of the step before it, so a failed step gets its log line
    // here.
    const int32 result = sqlite3_reset(stmt);
    if (result != SQLITE_OK) log(result);
}

void Statement::finalize()
{
    if (!stmt) return;
    const int32 result = sqlite3_finalize(stmt);
    // With stmt null, later calls answer neutral values and the destructor's own finalize does
    // nothing.
    stmt = nullptr;
    if (result == SQLITE_OK) return;
    logPrintf(logWriter.get(), "SQLITE: Finalization of Statement failed!\n");
    log(result);
}

int32 Statement::columnCount() const
{
    return stmt ? sqlite3_column_count(stmt) : 0;
}

int32 Statement::getInt(int32 column) const
{
    return stmt ? sqlite3_column_int(stmt, column) : 0;
}

int64 Statement::getInt64(int32 column) const
{
    return stmt ? sqlite3_column_int64(stmt, column) : 0;
}

double Statement::getDouble(int32 column) const
{
    return stmt ? sqlite3_column_double(stmt, column) : 0.0;
}

const char8* Statement::getText(int32 column) const
{
    const unsigned char* text = stmt ? sqlite3_column_text(stmt, column) : nullptr;
    return text ? reinterpret_cast<const char8*>(text) : "";
}

void Statement::getString(int32 column, String& text) const
{
    text.fromUTF8(getText(column));
}

bool Statement::isNull(int32 column) const
{
    return !stmt || sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

bool Statement::failed(int32* code) const
{
    if (code) *code = lastResult;
    // SQLITE_OK counts as failed too: asked right after a successful bind, this answers true, so
    // it is meant to follow a step.
    return lastResult != SQLITE_ROW && lastResult != SQLITE_DONE;
}

int64 Statement::lastInsertRowId() const
{
    return connection ? connection->lastInsertRowId() : 0;
}

const char8* Statement::getSql() const
{
    const char* sql = stmt ? sqlite3_sql(stmt) : nullptr;
    return sql ? sql : "";
}

QueryBase::QueryBase(Connection* connection, const char8* sql, bool noTransaction)
    : Statement(connection, sql), noTransaction(noTransaction)
{
}

QueryBase::~QueryBase()
{
    if (noTransaction || !connection || !connection->isInTransaction()) return;
    // A statement still on a row would keep its read lock past the commit; the base destructor
    // finalizes it only afterwards.
    reset();
    connection->commit();
}

bool QueryBase::execute()
{
    // A begin that failed in the constructor shows up here, so the statement never runs outside a
    // transaction through this method.
    if (!connection || !connection->isInTransaction()) return false;
    step();
    return lastResult == SQLITE_ROW || lastResult == SQLITE_DONE;
}

Query::Query(Connection* connection, const char8* sql, bool noTransaction)
    : QueryBase(connection, sql, noTransaction)
{
    if (connection && !noTransaction) connection->beginRead();
}

Transaction::Transaction(Connection* connection, const char8* sql, bool noTransaction)
    : QueryBase(connection, sql, noTransaction)
{
    if (connection && !noTransaction) connection->beginWrite();
}

} // namespace Quelmarsh::Sqlite
