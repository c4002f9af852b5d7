#pragma once

#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"

namespace Quelmarsh::QmMedia::MediaService
{

// A pooled connection of a database with an open transaction for one scope: a read
// transaction (BEGIN) or a write transaction (BEGIN IMMEDIATE). At the end of the
// scope a transaction still open is committed and the connection goes back to the
// pool. Empty when no connection or no transaction could be had.
class PooledTransaction
{
public:
    PooledTransaction(Sqlite::Database* database, bool readOnly)
        : database(database), connection(database ? database->acquireTransaction(readOnly) : nullptr)
    {
    }
    ~PooledTransaction()
    {
        if (!connection) return;
        if (connection->isInTransaction()) connection->commit();
        database->releaseConnection(connection);
    }
    PooledTransaction(const PooledTransaction&) = delete;
    PooledTransaction& operator=(const PooledTransaction&) = delete;

    Sqlite::Connection* get() const { return connection; }
    explicit operator bool() const { return connection != nullptr; }

private:
    Sqlite::Database* database;
    Sqlite::Connection* connection;
};

} // namespace Quelmarsh::QmMedia::MediaService
