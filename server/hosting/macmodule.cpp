/*
 * Loads one bundle as a module and takes it down again. The load runs in fixed steps: make the
 * path absolute, find the bundle, load its code, look up the three required exports, call
 * "bundleEntry", then ask for the factory. Each failing step returns false at once and leaves the
 * bundle in place, so cleaning up is left to the destructor.
 */
#include "server/hosting/macmodule.h"

#include "framework/services/logentry.h"
#include "server/hosting/platform/bundle.h"

#include <unistd.h>

namespace Quelmarsh::Qyx3::Hosting
{

MacModule::MacModule() = default;

MacModule::~MacModule()
{
    // The factory's code lives in the module, so its reference must be released before
    // "bundleExit" runs.
    factory = {};
    if (bundle)
        if (auto exit = reinterpret_cast<BundleExitFunction>(bundle->symbol(kBundleExitName))) exit();
    bundle.reset();
}

bool MacModule::load(const std::string& given, std::string& error)
{
    std::string loadPath = given;
    bool fromWorkingDirectory = false;
    if (!given.empty() && given.front() != '/')
    {
        char folder[1024];
        // getcwd also fails when the folder does not fit into the 1024 bytes with its NUL; the
        // relative path is then used unchanged.
        fromWorkingDirectory = ::getcwd(folder, sizeof folder) != nullptr;
        if (fromWorkingDirectory)
        {
            loadPath = std::string(folder) + "/" + given;
            logGlobalPrintf("Qyx3::Hosting::MacModule::load: WARNING relative module path \"%s\" loaded as \"%s\"\n",
                            given.c_str(), loadPath.c_str());
        }
        else
        {
            logGlobalPrintf("Qyx3::Hosting::MacModule::load: WARNING relative module path \"%s\" loaded as it "
                            "stands, the working directory is unknown\n",
                            given.c_str());
        }
    }
    // An empty path fails without a reason: error keeps what the caller had in it.
    if (loadPath.empty()) return false;

    const std::string noBundle = "Could not create Bundle for path: " + loadPath;
    bundle = Platform::Bundle::create(loadPath);
    if (!bundle)
    {
        error = noBundle;
        return false;
    }
    std::string loaderText;
    if (!bundle->loadExecutable(loaderText))
    {
        // The loader may give no text, so the general message stands in and the caller still gets
        // a reason.
        error = loaderText.empty() ? noBundle : loaderText;
        return false;
    }

    auto entry = reinterpret_cast<BundleEntryFunction>(bundle->symbol(kBundleEntryName));
    if (!entry)
    {
        error = "Bundle does not export the required 'bundleEntry' function";
        return false;
    }
    // Checked before "bundleEntry" is called, so a module that could not be shut down is never
    // started.
    if (!bundle->symbol(kBundleExitName))
    {
        error = "Bundle does not export the required 'bundleExit' function";
        return false;
    }
    auto getFactory = reinterpret_cast<GetPluginFactoryFunction>(bundle->symbol(kGetPluginFactoryName));
    if (!getFactory)
    {
        error = "Bundle does not export the required 'GetPluginFactory' function";
        return false;
    }
    if (!entry(bundle->reference()))
    {
        error = "Calling 'bundleEntry' failed";
        return false;
    }
    IPluginFactory* made = getFactory();
    if (!made)
    {
        error = "Calling 'GetPluginFactory' returned nullptr";
        return false;
    }
    // The module's reference is the host's.
    factory = owned(made);
    // Module::create replaces this by the last component when the given path has a '/'. For a
    // plain "T.bundle" it finds none, and the name set here stays.
    if (fromWorkingDirectory) name = given;
    return true;
}

} // namespace Quelmarsh::Qyx3::Hosting
