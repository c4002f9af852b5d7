#pragma once

#include "base/fstring.h"

namespace Quelmarsh::Sqlite
{

class Connection;

// Whether the database holds a table of that name. Runs inside the caller's
// transaction, if any, and ends none. OUT: queryFailed, when given, tells whether the
// question could not be asked (no connection, a failed prepare or step), so a caller
// can tell a missing table from an unreadable database; the answer is then false.
bool tableExists(Connection* connection, const char8* table, bool* queryFailed = nullptr);

// A copy of the text in UTF-8: UTF-16 text converted, 8-bit text that is not ASCII
// read in code page 0 first, ASCII unchanged.
String utf8Copy(const String& text);

// Replaces the text by its form inside a single-quoted SQL literal: every "'" doubled.
// The result is UTF-8 (utf8Copy).
void escapeQuotes(String& text);

} // namespace Quelmarsh::Sqlite
