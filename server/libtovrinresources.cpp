/*
 * Finds, loads and starts the media-library module, and takes it down again. The load goes in
 * fixed steps: register the host classes, put the context into the shared container, add the
 * module to the registry, create its component, then initialise it with that container. A step
 * that fails logs its reason and releases the resources, and the destructor undoes just what was
 * reached, because both module pointers start out null.
 */
#include "server/libtovrinresources.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/ipluginfactory.h"
#include "framework/services/logentry.h"
#include "framework/services/standardplugincontext.h"
#include "server/clientattributes.h"
#include "server/libraryhostclasses.h"
#include "server/lurvak/medialibraryinterfaces.h"
#include "system/info/applicationpaths.h"

#include <unistd.h>

namespace Quelmarsh
{
namespace
{

constexpr size_t kExecutablePathBytes = 1024;

std::string parentOf(const std::string& path)
{
    // Without a slash the answer is empty; for "/server" it is empty too, as the text before the
    // slash has no characters.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

StandardPluginContext::InterfaceContainer& hostInterfaces()
{
    return StandardPluginContext::InterfaceContainer::instance();
}

} // namespace

LibTovrinResources::LibTovrinResources()
{
    hostInterfaces().addHostInterface(static_cast<IHostApplicationA*>(&context));
}

LibTovrinResources::~LibTovrinResources()
{
    // The plug-in is terminated before its references go, while the context is still registered,
    // so the module can use its host until the end. The two pointers hold one reference each,
    // hence two releases.
    if (pluginBase)
    {
        pluginBase->terminate();
        pluginBase->release();
    }
    if (componentObject) componentObject->release();
    // The container takes no reference: the context leaves it before it goes.
    hostInterfaces().removeHostInterface(static_cast<IHostApplicationA*>(&context));
}

// For example, "/opt/app/bin/server" loses "server" and then "bin", which gives
// "/opt/app/Components/lurvak.bundle".
std::string LibTovrinResources::modulePathFor(const std::string& executablePath)
{
    // Modules load by absolute path only.
    if (executablePath.empty() || executablePath.front() != '/') return {};
    return parentOf(parentOf(executablePath)) + "/Components/lurvak.bundle";
}

std::string LibTovrinResources::ownExecutablePath()
{
    char8 buffer[kExecutablePathBytes];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no closing zero and cuts a long path silently. A result that fills the whole
    // buffer may therefore be cut, and is refused like an error.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

LibTovrinResources* LibTovrinResources::load(ILogWriter* logger)
{
    return load(logger, ownExecutablePath());
}

LibTovrinResources* LibTovrinResources::load(ILogWriter* logger, const std::string& executablePath)
{
    // The classes must be registered before initialize, since from then on the module may ask its
    // host for them.
    Zentrome::registerLibraryHostClasses();
    auto* resources = new LibTovrinResources;
    ApplicationInfo::set(makeVersionInfo("Zentrome", "0.1", "1", "Quelmarsh"));
    System::setupApplicationPaths(HostServiceContext::kName);
    resources->context.setPath(executablePath);

    const std::string modulePath = modulePathFor(executablePath);
    FComponentRegistry* registry = FComponentRegistry::instance();
    bool found = false;
    // With no registry or no module path found stays false, so the return below also guards the
    // use of registry further down.
    if (registry && !modulePath.empty())
    {
        FNPath* module = FNPath::newFromUtf8(modulePath);
        module->setKind(kPathPackage);
        found = registry->addModule(*module);
        module->release();
    }
    if (!found)
    {
        logPrintf(logger, "ERROR: Lurvak not found at path: %s", modulePath.c_str());
        resources->release();
        return nullptr;
    }

    resources->componentObject = registry->createInstance(nullptr, MediaLibrary::kComponentClassId);
    if (!resources->componentObject)
    {
        logPrintf(logger, "ERROR: Lurvak loading failed");
        resources->release();
        return nullptr;
    }

    resources->pluginBase = queryInterfaceOf<IPluginBase>(resources->componentObject);
    if (!resources->pluginBase)
    {
        logPrintf(logger, "ERROR: Lurvak offers no plug-in interface");
        resources->release();
        return nullptr;
    }
    // pluginBase is already set here, so a failed initialize is still followed by terminate in the
    // destructor.
    if (resources->pluginBase->initialize(&hostInterfaces()) != kResultOk)
    {
        logPrintf(logger, "ERROR: Lurvak initialization failed");
        resources->release();
        return nullptr;
    }
    return resources;
}

} // namespace Quelmarsh
