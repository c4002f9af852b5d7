/*
 * Keeps one process-wide list of migrations and runs one medium's values through all of them.
 * instanceFor builds the migrator and fills it inside a single call_once, so no caller gets it
 * half filled. Both migrate overloads walk the list without a lock, so addMigration must not run
 * beside them.
 */
#include "media/content/documents/attributemigratorimp.h"

#include "media/content/documents/charactermigration.h"
#include "media/content/documents/pathinfomigration.h"
#include "media/content/documents/pulsewickmigration.h"

#include <mutex>

namespace Quelmarsh::QmMedia
{

AttributeMigratorImp::AttributeMigratorImp(ILogWriter* logWriter) : logWriter(logWriter) {}

AttributeMigrator& AttributeMigratorImp::instance()
{
    return instanceFor(nullptr);
}

AttributeMigrator& AttributeMigratorImp::instanceFor(ILogWriter* logWriter)
{
    // Made once, even when two threads ask first; it goes at process exit.
    static std::unique_ptr<AttributeMigratorImp> migrator;
    static std::once_flag made;
    // If making or filling the migrator throws, the flag stays unset and the next caller tries
    // again.
    std::call_once(made,
                   [logWriter]
                   {
                       migrator = std::make_unique<AttributeMigratorImp>(logWriter);
                       registerMigrations(*migrator);
                   });
    return *migrator;
}

void AttributeMigratorImp::registerMigrations(AttributeMigratorImp& migrator)
{
    migrator.addMigration(std::make_unique<CharacterMigration>());
    PathInfoMigration::registerIfEnabled(migrator);
    migrator.addMigration(std::make_unique<PulsewickMigration>());
}

void AttributeMigratorImp::addMigration(std::unique_ptr<IAttributeMigration> migration)
{
    // Null is dropped here, so the loops below can dereference each entry unchecked.
    if (migration) migrations.push_back(std::move(migration));
}

bool AttributeMigratorImp::migrate(RawValueList& values, const RecordLookup& lookup)
{
    bool changed = false;
    // The call stands left of "||" and so runs even when changed is already true; each migration
    // works on the values as the earlier ones left them.
    for (const auto& migration : migrations)
        changed = migration->migrate(values, lookup) || changed;
    return changed;
}

bool AttributeMigratorImp::migrate(IAttributes& attributes)
{
    bool changed = false;
    for (const auto& migration : migrations)
        changed = migration->migrate(attributes) || changed;
    return changed;
}

} // namespace Quelmarsh::QmMedia
