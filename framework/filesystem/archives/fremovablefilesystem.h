#pragma once

#include "framework/filesystem/native/ffilesystem.h"
#include "framework/streams/fpluginstreamproxy.h"

#include <atomic>

namespace Quelmarsh
{

// A file system that the archive manager may close when nobody uses it: it counts the
// streams it handed out that still live (each proxy stream counts itself in and out,
// on any thread), and is told by unmount before it is dropped.
class FRemovableFileSystem : public FFileSystem, public IPluginStreamOwner
{
public:
    QM_DECLARE_CLASS(FRemovableFileSystem, FFileSystem)

    FRemovableFileSystem() = default;
    FRemovableFileSystem(const FRemovableFileSystem& other)
        : FFileSystem(other), openStreams(other.openStreams.load())
    {
    }

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FFileSystem::addRef(); }
    uint32 release() override { return FFileSystem::release(); }
    FRemovableFileSystem* clone() const override { return new FRemovableFileSystem(*this); }

    std::atomic<int32>& openStreamCount() override { return openStreams; }
    int32 getOpenStreams() const { return openStreams.load(); }

    // Nothing here; a plug-in adapter tells its plug-in.
    virtual void unmount() {}

private:
    std::atomic<int32> openStreams{0};
};

} // namespace Quelmarsh
