#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::System
{

// The language chosen for this process when one was set, else the one the own
// bundle's localizations give for the user's languages (English without bundle).
int32 getPreferredLanguage();

// Chooses the language. A module inside another program, or a language that is
// the user's first already, only sets the process's choice and answers false.
// Otherwise the user's languages become this one alone, for the next start, and
// the answer is true; false when they cannot be stored or the index is outside
// the language table.
bool setPreferredLanguage(int32 index);

} // namespace Quelmarsh::System
