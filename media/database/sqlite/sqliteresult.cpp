/*
 * Turns SQLite result codes into names, classes and sentences for the log and the user. The name
 * lookup serves both the description and the log line, while the classifications are plain
 * comparisons. Nothing here keeps state.
 */
#include "media/database/sqlite/sqliteresult.h"

#include "framework/services/logentry.h"

#include <sqlite3.h>

#include <cstdint>

namespace Quelmarsh::Sqlite
{

const char8* resultCodeName(int32 code)
{
    // The position is the code, so the order must stay SQLite's: entry 5 is SQLITE_BUSY, entry 26
    // SQLITE_NOTADB.
    static constexpr const char8* kPrimaryNames[] = {
        "SQLITE_OK",       "SQLITE_ERROR",   "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
        "SQLITE_BUSY",     "SQLITE_LOCKED",  "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
        "SQLITE_IOERR",    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
        "SQLITE_PROTOCOL", "SQLITE_EMPTY",   "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",  "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
        "SQLITE_RANGE",    "SQLITE_NOTADB",
    };
    if (code >= 0 && code < static_cast<int32>(std::size(kPrimaryNames))) return kPrimaryNames[code];
    if (code == SQLITE_ROW) return "SQLITE_ROW";
    if (code == SQLITE_DONE) return "SQLITE_DONE";
    return "SQLITE_UNKNOWN_ERR";
}

bool isStorageFailure(int32 code)
{
    // Compares primary codes: an extended one such as 266, SQLITE_IOERR_READ, lands in the
    // default.
    switch (code)
    {
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

bool isDamage(int32 code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::string describe(const Failure& failure)
{
    // Without a message, SQLite's standard text for the code stands in: code 13 alone gives
    // "database or disk is full (SQLITE_FULL)".
    const std::string message = failure.message.empty() ? sqlite3_errstr(failure.code) : failure.message;
    return message + " (" + resultCodeName(failure.code) + ")";
}

void logResult(sqlite3* handle, int32 code, ILogWriter* writer)
{
    if (!writer) return;
    logPrintf(writer, "%s: \"%s\" [%llx]\n", resultCodeName(code), sqlite3_errmsg(handle),
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
}

} // namespace Quelmarsh::Sqlite
