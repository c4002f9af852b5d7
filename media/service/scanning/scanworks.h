#pragma once

#include "media/model/scanrequest.h"
#include "media/service/scanning/serviceworkitem.h"

namespace Quelmarsh
{
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

// A scan or lookup of the file-system cache, queued on one of its scanner threads. The
// item holds its own copy of the request, with a reference to each of its members,
// and tells the request's receiver of the pending work while it exists.
class ScanWorkBase : public ServiceWorkItem
{
public:
    explicit ScanWorkBase(const ScanRequest& request);
    ~ScanWorkBase() override;

    // Waits until the service is ready for the item, then runs its body; a factory scan
    // afterwards queues the scan-done notices of its paths.
    void performThreadWork(void* data) override;
    const char8* getName() override { return "ScanWorkBase"; }
    // The item's own body.
    virtual void doPerformThreadWork(void* /*data*/) {}

    const ScanRequest& getRequest() const { return request; }
    // Only factory scans run to their end whatever else is asked for their paths.
    bool isInterruptible() const { return !request.nonInterruptibleFactoryScan; }
    // Whether one of the request's paths overlaps the path.
    bool coversPath(IPath* path) const;

protected:
    ScanRequest request;
    SetUpTurn setUpTurn;

private:
    void queueFactoryScanDone();
};

// A scan of the request's folders into the databases.
class ScanWork : public ScanWorkBase
{
public:
    using ScanWorkBase::ScanWorkBase;
    const char8* getName() override { return "ScanWork"; }
    void doPerformThreadWork(void* data) override;
};

// A lookup in the databases, then a scan of what they lack.
class LookupAndScanWork : public ScanWorkBase
{
public:
    using ScanWorkBase::ScanWorkBase;
    const char8* getName() override { return "LookupAndScanWork"; }
    void doPerformThreadWork(void* data) override;
};

// A scan triggered by the file system or the scan states: it reports the scan states
// of its own paths, and runs with a receiver that keeps nothing when it brought none.
class FileSysScanWork : public ScanWorkBase
{
public:
    explicit FileSysScanWork(const ScanRequest& request);
    const char8* getName() override { return "FileSysScanWork"; }
    void doPerformThreadWork(void* data) override;
};

} // namespace Quelmarsh::QmMedia::MediaService
