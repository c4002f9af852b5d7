#pragma once

#include "base/ftypes.h"

#include <string>

struct sqlite3;

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::Sqlite
{

// The name SQLite gives a primary result code ("SQLITE_BUSY"), "SQLITE_ROW" and
// "SQLITE_DONE" included; "SQLITE_UNKNOWN_ERR" for every other code.
const char8* resultCodeName(int32 code);

// Writes one line for a failed native call through the writer (nothing without one):
// the code's name, the connection's last error message and the handle's address in
// lower-case hexadecimal: SQLITE_BUSY: "database is locked" [55d0c0a1b2c8]
void logResult(sqlite3* handle, int32 code, ILogWriter* writer);

// A failed native call as the user is to hear of it: its code and SQLite's message.
struct Failure
{
    int32 code = 0; // SQLITE_OK: nothing failed
    std::string message;

    explicit operator bool() const { return code != 0; }
};

// Whether the code says the file could not be read or written as a database: no
// permission, read-only, an I/O error, damaged, full, not to be opened, not a database.
// Busy, locked, interrupted and statement errors are not.
bool isStorageFailure(int32 code);
// Whether the code says the file is damaged: SQLITE_CORRUPT or SQLITE_NOTADB.
bool isDamage(int32 code);
// The message with the code's name: database or disk is full (SQLITE_FULL).
std::string describe(const Failure& failure);

} // namespace Quelmarsh::Sqlite
