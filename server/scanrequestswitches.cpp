/*
 * Spreads the flag word of a query over the separate switch members of a scan request. Members
 * without a line here keep what the caller put there.
 */
#include "server/scanrequestswitches.h"

#include "media/model/scanrequest.h"
#include "remote/flags.h"

namespace Quelmarsh::Zentrome
{

void setScanSwitches(QmMedia::ScanRequest& request, int64 flags)
{
    // Compares with 0 before narrowing to uint8; a plain cast of the masked value would turn bits
    // above the lowest eight into 0.
    auto bit = [flags](int64 mask) { return uint8((flags & mask) != 0); };
    request.rootSearch = bit(ScanArgsFlags::kRootSearch);
    request.deep = bit(ScanArgsFlags::kDeep);
    request.urgent = bit(ScanArgsFlags::kUrgent);
    request.forceRescan = bit(ScanArgsFlags::kForceRescan);
    request.mustNotifyDataBaseObservers = bit(ScanArgsFlags::kMustNotifyDataBaseObservers);
    request.nonInterruptibleFactoryScan = bit(ScanArgsFlags::kFactoryScan);
    request.cancelDelayedRemoval = bit(ScanArgsFlags::kUnnamedSwitch);
    request.singleFileScan = bit(ScanArgsFlags::kSingleFileScan);
    request.temporaryScan = bit(ScanArgsFlags::kTemporaryScan);
    request.lookupAndTemporaryScan = bit(ScanArgsFlags::kLookupAndTemporaryScan);
    request.compareFoldersOnly = bit(ScanArgsFlags::kCompareFoldersOnly);
    // On only when none of the three bits is set: root search with deep gives 1, and adding force
    // rescan gives 0.
    request.lookupOnly = !bit(ScanArgsFlags::kTemporaryScan | ScanArgsFlags::kLookupAndTemporaryScan |
                              ScanArgsFlags::kForceRescan);
}

} // namespace Quelmarsh::Zentrome
