#pragma once

#include "base/funknown.h"

#include <string>

namespace Quelmarsh
{
class FDynLibrary;
class IPluginBase;
class IPluginFactory;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IVarnhold;
}

namespace Quelmarsh::TestHost
{

// The client module as a host uses it, in the host's order: load the bundle by its
// absolute path, bundleEntry with the loader's handle, GetPluginFactory, pick the
// class of category "Service Client" and SDK version "1.0.0", createInstance as
// IPluginBase, initialize with the host context, then ask for IVarnhold. close (or
// the destructor) goes back the same way: terminate, release, bundleExit; the code
// stays mapped, as threads the module detached may still be winding down.
// Each step that fails stops the opening and says why in error().
class ClientModule
{
public:
    static constexpr char8 kCategory[] = "Service Client";
    static constexpr char8 kSdkVersion[] = "1.0.0";

    ClientModule() = default;
    ~ClientModule();
    ClientModule(const ClientModule&) = delete;
    ClientModule& operator=(const ClientModule&) = delete;

    // True when the media library was handed out; the bundle path must be absolute.
    bool open(const std::string& bundlePath, FUnknown* hostContext);
    void close();
    // As close, then the module's code is unloaded as well: for hosts that load the
    // module again later, once nothing of it runs any more.
    void closeAndUnload();

    // The media library, borrowed from the plug-in object; null unless open.
    QmMedia::IVarnhold* mediaLibrary() const { return library; }
    const std::string& error() const { return failure; }

private:
    bool fail(std::string text);
    // close's steps up to bundleExit; the module is left to the caller.
    void leaveModule();

    FDynLibrary* module = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    IPluginBase* plugin = nullptr;
    bool initialized = false;
    QmMedia::IVarnhold* library = nullptr; // one reference
    std::string failure;
};

} // namespace Quelmarsh::TestHost
