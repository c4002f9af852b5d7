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
// kCompletelyScanned when it was so before, else kPartiallyScanned, unless it was
// excluded meanwhile. Both steps act only while the service is active; skip turns the
// guard off.
class ScanStateGuard
{
public:
    ScanStateGuard(IPath* folder, bool propagate, bool skip);
    ~ScanStateGuard();
    ScanStateGuard(const ScanStateGuard&) = delete;
    ScanStateGuard& operator=(const ScanStateGuard&) = delete;

private:
    IPtr<IPath> folder;
    bool propagate;
    bool skip;
    bool marked = false;
    int32 finalState = 0;
};

} // namespace Quelmarsh::QmMedia::MediaService
