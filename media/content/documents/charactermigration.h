#pragma once

#include "media/content/documents/migrationvalues.h"

namespace Quelmarsh::QmMedia
{

// Splits the older combined "MusicalCharacter" text into "MusicalProperties" and
// "MusicalArticulations", filling whichever of the two is not there yet. Parts of
// the text (between "|") that are known words are renamed or moved to the
// articulations, and a few envelope words are dropped; "MusicalCharacter" itself
// stays as it is.
class CharacterMigration final : public ValuesMigration
{
public:
    CharacterMigration() : ValuesMigration("MusicalCharacter") {}

private:
    bool migrateValues(MigrationValues& values) override;
};

} // namespace Quelmarsh::QmMedia
