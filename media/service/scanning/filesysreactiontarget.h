#pragma once

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::QmMedia::MediaService
{

// What the file-system observer's own reaction asks of the service: whether it may
// react at all, the scan states' verdict, and the scans, removals and moves that
// keep the databases current.
class IFileSysReactionTarget
{
public:
    virtual ~IFileSysReactionTarget() = default;

    // The service is active and the framework file system exists.
    virtual bool isAvailable() = 0;
    // The scan states answer kExcluded for the path (every path while they shut down).
    virtual bool isExcluded(FNPath* path) = 0;
    // An urgent deep scan of the one path.
    virtual void scanAdded(FNPath* path) = 0;
    // The path and everything below it leave every database that holds them.
    virtual void removeBelow(FNPath* path) = 0;
    // Takes the path off the file-system cache's missing list; false when it was not there.
    virtual bool forgetMissingPath(FNPath* path) = 0;
    virtual void move(FNPath* oldPath, FNPath* path) = 0;
};

} // namespace Quelmarsh::QmMedia::MediaService
