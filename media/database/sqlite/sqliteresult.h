#pragma once

#include "base/ftypes.h"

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

} // namespace Quelmarsh::Sqlite
