#pragma once

#include "base/ftypes.h"
// The scan states themselves, kError (no entry) included, are the path states'.
#include "media/model/ipathstate.h"

namespace Quelmarsh::QmMedia
{

// The combined scan state of a list of paths. Without scan states the service answers
// the empty record: not valid, state -1.
struct ScanStateStat
{
    int32 valid = 0;
    int32 state = -1;
    bool hasPaths = false;
    bool partiallyExcluded = false;
    bool excluded = false;
};

} // namespace Quelmarsh::QmMedia
