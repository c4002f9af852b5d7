#pragma once

#include "base/iptr.h"
#include "framework/services/ilogwriter.h"
#include "media/database/sqlite/sqliteconnection.h"

struct sqlite3_stmt;

namespace Quelmarsh
{
class String;
}

namespace Quelmarsh::Sqlite
{

// A prepared statement on a connection, living on the caller's stack. Preparing and
// stepping follow the connection's busy rule; failures are logged through the
// connection's writer and leave their code in getLastResult(). Nothing throws: without
// a prepared statement every call answers a neutral value.
class Statement
{
public:
    // An expired statement (its schema changed and cannot be prepared again) is reset
    // and stepped this many times more before the step fails.
    static constexpr int32 kExpiredRetries = 3;

    // Holds a reference on the connection. Null SQL prepares nothing.
    Statement(Connection* connection, const char8* sql);
    virtual ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // step, then reset; always true.
    virtual bool execute();

    // Parameters count from 1. Each stores its code (SQLITE_ERROR without a statement)
    // and answers whether it succeeded. Texts are copied and bound as UTF-8; a null
    // text binds NULL. An 8-bit String that is not ASCII is read in code page 0.
    bool bindText(int32 index, const char8* text);
    bool bindString(int32 index, const String& text);
    bool bindInt(int32 index, int32 value);
    bool bindInt64(int32 index, int64 value);
    bool bindDouble(int32 index, double value);
    bool bindNull(int32 index);

    // True when a row is available.
    bool step();
    void reset();
    void finalize();

    // Columns count from 0.
    int32 columnCount() const;
    int32 getInt(int32 column) const;
    int64 getInt64(int32 column) const;
    double getDouble(int32 column) const;
    // The column's UTF-8 text, valid until the next step; "" for none.
    const char8* getText(int32 column) const;
    // OUT: text becomes the column's text in UTF-16.
    void getString(int32 column, String& text) const;
    bool isNull(int32 column) const;

    // OUT: code receives the last result when given. True unless the last call
    // answered SQLITE_ROW or SQLITE_DONE.
    bool failed(int32* code = nullptr) const;
    bool isConnectionValid() const { return connection.get() != nullptr; }
    bool isStmtValid() const { return stmt != nullptr; }
    int64 lastInsertRowId() const;
    int32 getLastResult() const { return lastResult; }
    Connection* getConnection() const { return connection.get(); }
    // The SQL text the statement was prepared from; "" without a statement.
    const char8* getSql() const;

protected:
    bool storeBindResult(int32 result);
    void log(int32 result) const;

    IPtr<Connection> connection;
    sqlite3_stmt* stmt = nullptr;
    int32 lastResult = 1; // SQLITE_ERROR until a call succeeds
    IPtr<ILogWriter> logWriter;
};

// A statement that runs inside the connection's transaction: with noTransaction false
// it commits the connection's open transaction when destroyed, whoever began it. Code
// that runs inside a transaction it must not end passes noTransaction true.
class QueryBase : public Statement
{
public:
    QueryBase(Connection* connection, const char8* sql, bool noTransaction);
    ~QueryBase() override;

    // Steps only inside a transaction, without reset; true for SQLITE_ROW or SQLITE_DONE.
    bool execute() override;

protected:
    bool noTransaction;
};

// Begins a read transaction (BEGIN) unless noTransaction; inside an open transaction
// the begin succeeds at once. The outcome shows in the connection's isInTransaction.
class Query : public QueryBase
{
public:
    Query(Connection* connection, const char8* sql, bool noTransaction);
};

// The same with a write transaction (BEGIN IMMEDIATE).
class Transaction : public QueryBase
{
public:
    Transaction(Connection* connection, const char8* sql, bool noTransaction);
};

} // namespace Quelmarsh::Sqlite
