/*
 * Answers SQLite's question, asked while a statement is being prepared, whether each action in it
 * is permitted. The constructor saves the connection's settings and tightens them, authorize
 * passes SQLite's callbacks on to decide, and the destructor restores what was saved. The handle
 * must therefore stay open for as long as the object lives.
 */
#include "media/database/sqlite/importauthorizer.h"

#include <sqlite3.h>

#include <cstring>

namespace Quelmarsh::Sqlite
{

namespace
{

bool isMainMedia(const char8* table, const char8* database)
{
    // A null database name counts as main; a table "media" in "temp" is refused.
    return table && std::strcmp(table, "media") == 0 && (!database || std::strcmp(database, "main") == 0);
}

int authorize(void*, int action, const char* first, const char* second, const char* database, const char*)
{
    return ImportAuthorizer::decide(action, first, second, database);
}

} // namespace

ImportAuthorizer::ImportAuthorizer(sqlite3* handle) : handle(handle)
{
    if (!handle) return;
    // sqlite3_limit returns the previous limit, which the destructor puts back.
    attachedLimit = sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    // The value -1 only reads the setting; it has to be read before the next line overwrites it.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_set_authorizer(handle, authorize, nullptr);
}

ImportAuthorizer::~ImportAuthorizer()
{
    if (!handle) return;
    // The connection's other users never install an authorizer of their own.
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr);
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, attachedLimit);
}

int32 ImportAuthorizer::decide(int32 action, const char8* first, const char8* second, const char8* database)
{
    switch (action)
    {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return isMainMedia(first, database) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    // For this action SQLite passes the function's name as the second argument.
    case SQLITE_FUNCTION:
        // Extension loading is off on every connection; the function is refused all the same.
        return second && std::strcmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    // Denying by default also covers action codes that a later SQLite may add.
    default:
        return SQLITE_DENY;
    }
}

} // namespace Quelmarsh::Sqlite
