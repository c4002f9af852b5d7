#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia::MediaService
{

// A folder's scan state as its "FileScanState" attribute holds it: "N" not scanned,
// "P" scanning or partially scanned, "" completely scanned, "X" excluded; a lower-case
// "x" added (alone for the complete state) marks the partially-excluded flag, which an
// excluded folder never carries. A value that is no scan state reads as "N".
const char8* scanStateLetters(int32 state, bool partiallyExcluded);

// The letters read back: "N"/"Nx" kNotScanned, "P"/"Px" kPartiallyScanned, ""/"x"
// kCompletelyScanned, "X" kExcluded, anything else (null included) kNotScanned. The
// flag, when asked, tells whether the letters carry the "x".
int32 scanStateOfLetters(const char8* letters, bool* partiallyExcluded = nullptr);

} // namespace Quelmarsh::QmMedia::MediaService
