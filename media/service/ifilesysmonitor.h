#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{

class IFileSysListener;

// The media service's file-system observer as other components reach it: folders to
// watch, listeners registered per folder, and exclude patterns. A fixed contract
// between deliverables: the server's observer, the client module's proxy and the
// empty monitor implement these operations in this order.
class IFileSysMonitor : public FUnknown
{
public:
    static constexpr FUID iid{0x82319A1E, 0xFE354B24, 0x877F5F3F, 0xBAF987B2};

    // Counted: a folder stays watched until as many unWatchPath calls came.
    virtual void watchPath(IPath* path) = 0;
    virtual void unWatchPath(IPath* path) = 0;
    // True when both listener and path were given.
    virtual bool registerPath(IFileSysListener* listener, IPath* path, int32 flags) = 0;
    // A null path drops every registration of the listener.
    virtual bool removeRegistry(IFileSysListener* listener, IPath* path) = 0;
    virtual void addExcludeFilter(IPath* path) = 0;
    virtual void removeExcludeFilter(IPath* path) = 0;
    virtual bool containsExcludeFilter(IPath* path) = 0;
    virtual bool isPathExcluded(const char16* pathText) = 0;

protected:
    ~IFileSysMonitor() = default;
};

} // namespace Quelmarsh::QmMedia
