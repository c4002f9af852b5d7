#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia::MediaService
{

// A folder's scan state as its "FileScanState" attribute holds it: "N" not scanned,
// "P" scanning or partially scanned, "" completely scanned, "X" excluded; a lower-case
// "x" added (alone for the complete state) marks the partially-excluded flag, which an
// excluded folder never carries.
const char8* scanStateLetters(int32 state, bool partiallyExcluded);

} // namespace Quelmarsh::QmMedia::MediaService
