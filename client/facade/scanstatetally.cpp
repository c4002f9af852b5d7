/*
 * Folds many path states into a set of yes/no marks, so neither the order nor the number of equal
 * states changes the answer. combined() and partiallyExcluded() only read the marks.
 */
#include "client/facade/scanstatetally.h"

#include "media/model/ipathstate.h"

namespace Quelmarsh::Obrinet
{

using namespace QmMedia;

void ScanStateTally::note(int32 state, bool partiallyExcludedFlag)
{
    switch (state)
    {
    case kNotScanned:
        notScanned = true;
        break;
    case kScanning:
        scanning = true;
        break;
    case kCompletelyScanned:
        complete = true;
        break;
    case kPartiallyScanned:
        partial = true;
        break;
    case kExcluded:
        excluded = true;
        break;
    default:
        break;
    }
    flagged = flagged || partiallyExcludedFlag;
}

int32 ScanStateTally::combined() const
{
    if (scanning) return kScanning;
    // Excluded isn't tested here: kNotScanned with kExcluded still gives kNotScanned, and
    // partiallyExcluded() tells of the excluded path.
    if (notScanned && !complete && !partial) return kNotScanned;
    if (complete && !notScanned && !partial) return kCompletelyScanned;
    if (!notScanned && !complete && !partial) return excluded ? kExcluded : kPartiallyScanned;
    return kPartiallyScanned;
}

bool ScanStateTally::partiallyExcluded() const
{
    return flagged || (excluded && (notScanned || scanning || complete || partial));
}

std::string scanStateLogName(int32 state, bool partiallyExcluded)
{
    static constexpr const char8* kNames[] = {
        "kError", "kNotScanned", "kScanning", "kCompletelyScanned", "kPartiallyScanned", "kExcluded"};
    // The names must follow the numeric order of the states from kError to kExcluded without gaps,
    // because the state less kError is the index.
    std::string name = state >= kError && state <= kExcluded ? kNames[state - kError] : std::to_string(state);
    if (partiallyExcluded) name += " kPartiallyExcludedFlag";
    return name;
}

} // namespace Quelmarsh::Obrinet
