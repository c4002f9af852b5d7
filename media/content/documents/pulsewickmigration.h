#pragma once

#include "media/content/documents/migrationvalues.h"

namespace Quelmarsh::QmMedia
{

// Renames the maker's older drum-kit libraries and gives them their content-set
// value ("<new name>|<set id>"). Only libraries whose manufacturer name begins with
// "Quelmarsh Media" are touched; the content set is written before the name, so a
// failed write leaves the name as it was.
class PulsewickMigration final : public ValuesMigration
{
public:
    PulsewickMigration() : ValuesMigration("MediaLibraryName") {}

private:
    bool migrateValues(MigrationValues& values) override;
};

} // namespace Quelmarsh::QmMedia
