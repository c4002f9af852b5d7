#pragma once

#include "registry/context/iappcontext.h"

namespace Quelmarsh::ServiceRegistry
{

// The context of this system's programs. It holds nothing, so any number of instances
// behave alike. Documents are files (see DocumentFiles); processes are found and hung
// up only by exact executable path among the caller's own processes.
class CommonAppContext : public IAppContext
{
public:
    CommonAppContext() = default;
    virtual ~CommonAppContext() = default;

    const char8* commandEndpoint() const override { return "ipc:///tmp/qlmh_media_services_command"; }
    const char8* responseEndpoint() const override { return "ipc:///tmp/qlmh_media_services_response"; }
    // The two-socket pair.
    int32 endpointType() const override { return 0; }
    bool hasMainQueue() const override { return false; }

    IPtr<IBStream> openServicesDocument(const AccessContext& access) override;
    IPtr<IBStream> openRunningDocument(const AccessContext& access) override;

    // Starts the program with no arguments, in a process group of its own.
    int64 launchApplication(const Core::Path& application) override;
    // An empty or relative path, or "/", finds nothing.
    int64 findProcess(const Core::Path& executable, int64 processId) override;
    bool terminateProcess(const Core::Path& executable, int64 processId) override;
    int64 currentProcessId() const override;

    // Opens the named document of the access's scope (DocumentFiles::open).
    static IPtr<IBStream> openDocument(const char8* name, const AccessContext& access);
};

} // namespace Quelmarsh::ServiceRegistry
