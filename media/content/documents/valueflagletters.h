#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{

// The value flags a patch document spells with letters: h 1, w 2, u 4, t 8, a 16,
// d 32, p 64. Other characters add nothing, repeats change nothing; null and the
// empty text give 0.
uint32 valueFlagsFromLetters(const char8* letters);

} // namespace Quelmarsh::QmMedia
