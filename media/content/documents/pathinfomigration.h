#pragma once

#include "media/content/documents/migrationvalues.h"

namespace Quelmarsh::QmMedia
{

class AttributeMigratorImp;
class VocabularyList;

// Fills empty musical attributes from the words of a medium's file path: the
// instrument and the sub-style as the best-scoring node of the type and style lists,
// the properties, moods and articulations as every node of their lists whose name
// stands in the path. Attribute sets also get the category and the style (the part
// of the instrument and sub-style before "|"); raw lists get neither. Paths inside
// archives are left alone.
class PathInfoMigration final : public ValuesMigration
{
public:
    explicit PathInfoMigration(VocabularyList& lists);

    // Registers a migration over the process-wide vocabulary when the settings
    // document "Defaults" holds a "MigratePathInfo" other than 0, and logs the value
    // through the migrator's log writer either way.
    static void registerIfEnabled(AttributeMigratorImp& migrator);

private:
    bool migrateValues(MigrationValues& values) override;

    VocabularyList& lists;
};

} // namespace Quelmarsh::QmMedia
