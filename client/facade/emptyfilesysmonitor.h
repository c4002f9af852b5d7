#pragma once

#include "cm/cmobject.h"
#include "media/service/ifilesysmonitor.h"

namespace Quelmarsh::QmMedia
{

// The file-system monitor of the fallback media library: it watches nothing, keeps no
// registration and excludes no path. One instance per process, made by the first
// shared() under a lock, so that two first callers get the same object; the process
// holds its one reference until the module lets it go at unload (releaseShared).
class EmptyFileSysMonitor : public CmObject, public IFileSysMonitor
{
public:
    QM_DECLARE_CLASS(EmptyFileSysMonitor, CmObject)

    // The process's monitor; no reference is added for the caller.
    static IFileSysMonitor* shared();
    // Drops the process's reference; a later shared() makes a new monitor.
    static void releaseShared();

    // IFileSysMonitor first; every other id as a Cm object answers it. A null out
    // pointer answers 2.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void watchPath(IPath*) override {}
    void unWatchPath(IPath*) override {}
    bool registerPath(IFileSysListener*, IPath*, int32) override { return false; }
    bool removeRegistry(IFileSysListener*, IPath*) override { return false; }
    void addExcludeFilter(IPath*) override {}
    void removeExcludeFilter(IPath*) override {}
    bool containsExcludeFilter(IPath*) override { return false; }
    bool isPathExcluded(const char16*) override { return false; }

private:
    EmptyFileSysMonitor() = default;
};

} // namespace Quelmarsh::QmMedia
