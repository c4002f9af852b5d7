/*
 * Brings an older media database up to the current tables and indexes, given the version it was
 * stored with. Both public methods compare that version with fixed bounds and pass the SQL of each
 * bound not yet reached to runInOrder, whose first failure ends the upgrade with false. Neither
 * stores a new version number. upgradeIndexes ends by emptying two filter tables that upgrade
 * creates, so for a version below 3.3 upgrade has to run first.
 */
#include "media/database/mediatable.h"

#include "media/database/sqlite/sqlitestatement.h"

#include <cmath>
#include <initializer_list>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Versions are compared in thousandths, so 3 + 1/10 is exactly below 3.2 and not
// below 3.1, whatever the rounding of the sum.
bool below(double version, double bound)
{
    return std::llround(version * 1000) < std::llround(bound * 1000);
}

struct UpgradeStep
{
    // Exclusive bound: a database at exactly this version already has the step. Version 3.3 skips
    // the first three steps and starts with index f3.
    double below;
    std::initializer_list<const char8*> statements;
};

} // namespace

bool MediaTable::runInOrder(Sqlite::Connection* connection, std::initializer_list<const char8*> statements)
{
    for (const char8* sql : statements)
    {
        Sqlite::Transaction statement(connection, sql, true);
        if (!statement.execute()) return false;
    }
    return true;
}

bool MediaTable::upgrade(Sqlite::Connection* connection, double version)
{
    // Oldest first, since later steps build on earlier ones: index f3 of 3.4 needs the volume_id
    // column added by 3.3. The CREATE statements have no IF NOT EXISTS, so the version passed must
    // match the real schema.
    static const UpgradeStep steps[] = {
        {3.1,
         {"CREATE TABLE groups (id TEXT PRIMARY KEY, name TEXT)",
          "ALTER TABLE attribs ADD COLUMN group_id TEXT"}},
        {3.2, {"CREATE TABLE filter_media_id (client INTEGER, media_id INTEGER)"}},
        {3.3,
         {"ALTER TABLE media ADD COLUMN volume_id INTEGER",
          "CREATE TABLE filter_volume_id (client INTEGER, volume_id INTEGER)"}},
        {3.4, {"CREATE INDEX f3 ON media (volume_id)"}},
        {3.5,
         {"CREATE TABLE special_locations (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, volume_id "
          "INTEGER)"}},
        {3.6, {"CREATE INDEX idxMediaContentSet ON media ('MediaContentSet')"}},
    };
    for (const UpgradeStep& step : steps)
        if (below(version, step.below) && !runInOrder(connection, step.statements)) return false;
    return true;
}

bool MediaTable::upgradeIndexes(Sqlite::Connection* connection, double version)
{
    // Version 2.0 passes both blocks: f2 is dropped here and created again below over url and
    // depth. Version 2.2 only gets the new f2.
    if (below(version, 2.1) &&
        !runInOrder(connection, {"DROP INDEX f1", "DROP INDEX f2", "DROP INDEX f1f2", "DROP INDEX f1f3",
                                 "CREATE UNIQUE INDEX f1 ON media (url)"}))
        return false;
    if (below(version, 2.4) && !runInOrder(connection, {"CREATE UNIQUE INDEX f2 ON media (url, depth)"}))
        return false;
    // The client filters of an earlier run mean nothing to this one.
    return runInOrder(connection, {"DELETE FROM filter_volume_id", "DELETE FROM filter_media_id"});
}

} // namespace Quelmarsh::QmMedia::MediaService
