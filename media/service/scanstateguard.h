#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Marks a folder kScanning for as long as its scan runs. At the end the folder becomes
// the end state the scan set or, when it set none, kCompletelyScanned when it was so
// before, else kPartiallyScanned; nothing when it was excluded meanwhile. Both steps
// act only while the service is active; skip turns the guard off.
class ScanStateGuard
{
public:
    ScanStateGuard(IPath* folder, bool propagate, bool skip);
    ~ScanStateGuard();
    ScanStateGuard(const ScanStateGuard&) = delete;
    ScanStateGuard& operator=(const ScanStateGuard&) = delete;

    // The state the folder ends in instead (a scan that knows how far it got).
    void setFinalState(int32 state) { finalState = state; }

private:
    IPtr<IPath> folder;
    bool propagate;
    bool skip;
    bool marked = false;
    int32 finalState = 0;
};

} // namespace Quelmarsh::QmMedia::MediaService
