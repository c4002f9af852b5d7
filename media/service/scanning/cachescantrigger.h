#pragma once

#include "media/service/scanstates.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The scan states' way to the file-system cache: includes become scans (a
// synchronous one looks up and scans on the calling thread), excludes stop the scans
// of the folder. Nothing happens while the service does not offer the cache.
class CacheScanTrigger final : public IScanTrigger
{
public:
    void triggerScanning(const ScanRequest& request) override;
    void stopScanning(IPath* path) override;
};

} // namespace Quelmarsh::QmMedia::MediaService
