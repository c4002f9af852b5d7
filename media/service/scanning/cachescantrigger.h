#pragma once

#include "media/service/scanstates.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The scan states' way to the file-system cache: includes become scans (a
// synchronous one looks up and scans on the calling thread), excludes stop the scans
// of the folder and write the scan states back into the stored rows. Nothing happens
// while the service does not offer the cache.
class CacheScanTrigger final : public IScanTrigger
{
public:
    void triggerScanning(const ScanRequest& request) override;
    void stopScanning(IPath* path) override;
    void writeScanStates(IPath* folder) override;
};

} // namespace Quelmarsh::QmMedia::MediaService
