#include "media/service/scanstateletters.h"

#include "media/service/scanstate.h"

namespace Quelmarsh::QmMedia::MediaService
{

const char8* scanStateLetters(int32 state, bool partiallyExcluded)
{
    switch (state)
    {
    case kNotScanned:
        return partiallyExcluded ? "Nx" : "N";
    case kScanning:
    case kPartiallyScanned:
        return partiallyExcluded ? "Px" : "P";
    case kCompletelyScanned:
        return partiallyExcluded ? "x" : "";
    default:
        return "X";
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
