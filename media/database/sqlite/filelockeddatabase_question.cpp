#include "media/database/sqlite/filelockeddatabase.h"

namespace Quelmarsh::Sqlite
{

// The host's alert is not reachable from here yet: the question answers as it does for
// a host without an alert, so a lock that stays keeps the database closed.
int32 FileLockedDatabase::askForceUnlock(const std::u16string&)
{
    return kIgnoreDatabase;
}

} // namespace Quelmarsh::Sqlite
