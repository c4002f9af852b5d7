#pragma once

#include "core/referenceimpl.h"
#include "server/hostservicecontext.h"

#include <string>

namespace Quelmarsh
{

class ILogWriter;
class IPluginBase;

// The server's media-library module "lurvak.bundle", loaded from the Components
// folder of the server's installation (two levels above the executable), with its
// component created and initialised with the process's host context, in which the
// resources' HostServiceContext is registered. Releasing the last reference
// terminates and releases the component and takes the context out of the container.
class LibTovrinResources final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // The resources, or none when the module cannot be found, made or initialised;
    // each failure is logged to the logger as one line without a line end.
    static LibTovrinResources* load(ILogWriter* logger);
    // The same for a given executable path (the program's own is read from the system).
    static LibTovrinResources* load(ILogWriter* logger, const std::string& executablePath);

    // The executable's name and the name of its folder dropped, then
    // "Components/lurvak.bundle" appended; empty for a path that is not absolute.
    static std::string modulePathFor(const std::string& executablePath);
    // The program's own path, at most 1024 bytes; empty when it cannot be read.
    static std::string ownExecutablePath();

    HostServiceContext& hostContext() { return context; }
    // The component, no reference added.
    FUnknown* component() const { return componentObject; }

private:
    LibTovrinResources();
    ~LibTovrinResources() override;

    HostServiceContext context;
    FUnknown* componentObject = nullptr;
    IPluginBase* pluginBase = nullptr;
};

} // namespace Quelmarsh
