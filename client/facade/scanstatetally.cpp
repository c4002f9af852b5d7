#include "client/facade/scanstatetally.h"

#include "media/model/ipathstate.h"

namespace Quelmarsh::Obrinet
{

using namespace QmMedia;

void ScanStateTally::note(int32 state, bool partiallyExcludedFlag)
{
    switch (state)
    {
    case kNotScanned: notScanned = true; break;
    case kScanning: scanning = true; break;
    case kCompletelyScanned: complete = true; break;
    case kPartiallyScanned: partial = true; break;
    case kExcluded: excluded = true; break;
    default: break;
    }
    flagged = flagged || partiallyExcludedFlag;
}

int32 ScanStateTally::combined() const
{
    if (scanning) return kScanning;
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
    std::string name;
    switch (state)
    {
    case kError: name = "kError"; break;
    case kNotScanned: name = "kNotScanned"; break;
    case kScanning: name = "kScanning"; break;
    case kCompletelyScanned: name = "kCompletelyScanned"; break;
    case kPartiallyScanned: name = "kPartiallyScanned"; break;
    case kExcluded: name = "kExcluded"; break;
    default: name = std::to_string(state); break;
    }
    if (partiallyExcluded) name += " kPartiallyExcludedFlag";
    return name;
}

} // namespace Quelmarsh::Obrinet
