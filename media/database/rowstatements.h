#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::Sqlite
{
class Statement;
}

namespace Quelmarsh::QmMedia
{
class IAttributeAccess;
class IAttributes;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class MediaTable;
class MediaUrl;
class UpdateByIdStatement;
class UpdateStatement;
class Volume;

// The runs of the writer's fixed statements for the row items. Each resets its
// prepared statement, binds, writes the SQL text to the connection's log at a trace
// level and steps once. Nothing runs while the service is not alive. Step failures
// are logged by the statement itself; nobody retries.

// Rewrites every column of the URL's row from the set: a column the set has no value
// for becomes NULL. A URL without row changes nothing.
void runUpdateByUrl(UpdateStatement& statement, MediaTable* table, const MediaUrl& url,
                    IAttributes* attributes);
// The same for the row of the id, which also gets the URL.
void runUpdateById(UpdateByIdStatement& statement, MediaTable* table, int64 rowId, const MediaUrl& url,
                   IAttributes* attributes);
// "DELETE FROM media WHERE url=?": the row of the URL itself.
void runDeleteByUrl(Sqlite::Statement& statement, const MediaUrl& url);
// "DELETE FROM media WHERE url GLOB ?": every row below the URL, the URL read
// literally (its "[", "]", "*" and "?" cannot widen the match).
void runDeleteBelow(Sqlite::Statement& statement, const MediaUrl& url);
// Moves the source's row to the target URL (new depth, the target's file name), then
// every row below it: the source prefix is replaced by the target URL, the rest of
// each URL kept, the depth shifted by the difference of the two depths.
void runMoveStatements(Sqlite::Statement& rowMove, Sqlite::Statement& belowMove, FPath* targetPath,
                       const MediaUrl& source, const MediaUrl& target);
// "INSERT INTO volumes ..." with the volume's id, serial, root, name and flags; every
// "\" in root and name is stored as "/".
void runAddVolume(Sqlite::Statement& statement, Volume* volume);

// OUT: sql becomes one UPDATE of the row whose url is parameter 1 and of every row
// matching parameter 2 by GLOB (the children pattern), setting for each attribute of
// the set that the access knows and whose converter gives a text its value column to
// that text as a quoted literal and, unless its flags are all ones, its flag column to
// the flags. Answers the number of attributes written; with none there is nothing to
// run and sql is left empty.
int32 bulkUpdateSql(IAttributes* attributes, IAttributeAccess* access, std::string& sql);

// The position, counted from 1 in characters as SQL's substr counts them, of the first
// character after the URL text when it is the prefix of another URL.
int32 characterPositionAfter(const MediaUrl& url);

} // namespace Quelmarsh::QmMedia::MediaService
