#pragma once

#include <string>

namespace Quelmarsh::Sqlite
{

// Keeps a database file of one user to that user: a missing file is made empty with
// mode 0600 (SQLite takes an empty file for a new database and gives its journals the
// mode of their database), and a file of this user or a journal left beside it that
// others may read, as earlier versions made them, loses the group and other bits.
// Files of other owners and files that cannot be opened are left to SQLite's open.
// True when this call made the file, so that a caller whose open then fails can take
// it away again.
bool keepDatabaseFileToOwner(const std::string& path);

} // namespace Quelmarsh::Sqlite
