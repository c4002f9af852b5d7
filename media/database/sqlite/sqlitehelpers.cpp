/*
 * Asks whether a table exists and brings text into the UTF-8 and quoted forms that SQL needs; the
 * quoting builds on the UTF-8 copy.
 */
#include "media/database/sqlite/sqlitehelpers.h"

#include "base/fstring.h"
#include "media/database/sqlite/sqlitestatement.h"

#include <sqlite3.h>

namespace Quelmarsh::Sqlite
{

bool tableExists(Connection* connection, const char8* table, bool* queryFailed)
{
    // The final true keeps the Query's destructor from committing a transaction the caller has
    // open.
    Query query(connection, "select name from sqlite_master where type='table' and name=?", true);
    query.bindText(1, table);
    const bool found = query.step();
    if (queryFailed) *queryFailed = !query.isStmtValid() || query.failed();
    return found;
}

String utf8Copy(const String& text)
{
    String utf8(text);
    if (!utf8.isWideString() && !utf8.isAsciiString()) utf8.toWideString(kCP_Default);
    if (utf8.isWideString()) utf8.toMultiByte(kCP_Utf8);
    return utf8;
}

void escapeQuotes(String& text)
{
    String utf8 = utf8Copy(text);
    // %q turns it's into it''s; the buffer is SQLite's and goes back through sqlite3_free.
    char8* escaped = sqlite3_mprintf("%q", utf8.text8());
    if (!escaped) return;
    text.assign(escaped);
    sqlite3_free(escaped);
}

} // namespace Quelmarsh::Sqlite
