#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{

// How far a folder has been scanned, as the media-library interface answers it. A path
// nothing is known of answers kExcluded. The scan-state records use -1 inside for "no
// entry"; it is never handed out.
enum ScanState : int32
{
    kNotScanned = 0,
    kScanning = 1,
    kCompletelyScanned = 2,
    kPartiallyScanned = 3,
    kExcluded = 4,
};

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
