/*
 * Brackets a folder scan with two state changes: the constructor works out the end state and sets
 * kScanning, and the destructor writes the end state.
 */
#include "media/service/scanstateguard.h"

#include "framework/filesystem/paths/ipath.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

ScanStateGuard::ScanStateGuard(IPath* scanned, bool propagateChanges, bool skipped)
    : folder(scanned), propagate(propagateChanges), skip(skipped)
{
    if (skip) return;
    VarnholdAccess access;
    ScanStates* states = access.isActive() ? access.getScanStates() : nullptr;
    if (!states) return;
    // Read before kScanning overwrites it: a folder that was kNotScanned is to end as
    // kPartiallyScanned.
    finalState = states->getScanState(folder) == kCompletelyScanned ? kCompletelyScanned : kPartiallyScanned;
    marked = true;
    states->setScanState(folder, kScanning, propagate, false);
}

ScanStateGuard::~ScanStateGuard()
{
    // Not marked at the start: there is no end state either.
    if (skip || !marked) return;
    VarnholdAccess access;
    ScanStates* states = access.isActive() ? access.getScanStates() : nullptr;
    if (!states || states->getScanState(folder) == kExcluded) return;
    // Here propagate also serves as fromChildren, which the constructor leaves false.
    states->setScanState(folder, finalState, propagate, propagate);
}

} // namespace Quelmarsh::QmMedia::MediaService
