#pragma once

#include "base/ftypes.h"

struct sqlite3;

namespace Quelmarsh::Sqlite
{

// Narrows a connection for SQL text from outside (an import document that any volume
// can carry) while the object lives: statements may only insert, update and delete
// rows of the table "media" and read what they need for it. Attaching and detaching
// databases, pragmas, schema changes, transaction and savepoint statements and
// loading extensions are denied, so that such a statement fails to prepare
// (SQLITE_AUTH); no database can be attached and the connection runs in defensive
// mode. Destruction gives the connection its authorizer, attach limit and defensive
// setting back.
class ImportAuthorizer
{
public:
    explicit ImportAuthorizer(sqlite3* handle);
    ~ImportAuthorizer();
    ImportAuthorizer(const ImportAuthorizer&) = delete;
    ImportAuthorizer& operator=(const ImportAuthorizer&) = delete;

    // The authorizer's answer (SQLITE_OK or SQLITE_DENY) to one action.
    static int32 decide(int32 action, const char8* first, const char8* second, const char8* database);

private:
    sqlite3* handle;
    int32 attachedLimit = 0;
    int32 defensive = 0;
};

} // namespace Quelmarsh::Sqlite
