#pragma once

#include "media/service/scanstates.h"

#include <functional>

namespace Quelmarsh::QmMedia::MediaService
{

// The scan states' way to the file-system cache: includes become scans (a
// synchronous one looks up and scans on the calling thread), excludes stop the scans
// of the folder and write the scan states back into the stored rows. Nothing happens
// while the service does not offer the cache.
//
// A synchronous scan returns once the database writers have nothing queued, nothing
// in hand and everything committed, so that a lookup made right after it finds every
// row the scan wrote. It looks again after each pause (10 ms unless given), and gives
// up when the service leaves its active phase.
class CacheScanTrigger final : public IScanTrigger
{
public:
    static constexpr int32 kWriterPollMs = 10;

    explicit CacheScanTrigger(std::function<void()> pause = {});

    void triggerScanning(const ScanRequest& request) override;
    void stopScanning(IPath* path) override;
    void writeScanStates(IPath* folder) override;

private:
    std::function<void()> pauseWhileWriting;
};

} // namespace Quelmarsh::QmMedia::MediaService
