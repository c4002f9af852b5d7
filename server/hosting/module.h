#pragma once

#include "base/fuid.h"
#include "base/iptr.h"
#include "framework/services/ipluginfactory.h"
#include "server/hosting/classinfo.h"
#include "server/hosting/factoryinfo.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::Qyx3::Hosting
{

// The images a module's bundle shows for one of its classes.
struct Snapshot
{
    struct Image
    {
        double scaleFactor = 1.0;
        std::string path;
    };
    FUID classId;
    std::vector<Image> images;
};

// One loaded plug-in module: its bundle loaded, its "bundleEntry" called and its
// factory held. Modules are shared; the last holder's release destroys the module,
// which lets go of the factory before the module's "bundleExit" runs. The loader has
// no locks: a module is made, used and let go of on its caller's threads.
class Module
{
public:
    using Ptr = std::shared_ptr<Module>;

    // Loads the module at the path (UTF-8). Null on failure, with the reason in error
    // when one is known; nothing is logged here but a relative path's warning.
    static Ptr create(const std::string& path, std::string& error);

    virtual ~Module();

    // Hands the context to a factory that offers IPluginFactory3; else nothing.
    void setHostContext(FUnknown* context);
    // The factory's classes, in factory order, each from its richest record; an index
    // no record describes is left out. An empty vendor becomes the factory's.
    std::vector<ClassInfo> classInfos() const;
    // The factory's information, asked for anew each time.
    FactoryInfo factoryInfo() const;

    IPluginFactory* getFactory() const { return factory.get(); }
    // The path's last component; the path as given to create.
    const std::string& getName() const { return name; }
    const std::string& getPath() const { return path; }

    // The installed plug-in bundles (extension "qyx3" with code of this machine) of the
    // plug-in folders, in folder order, following symbolically linked folders.
    static std::vector<std::string> findInstalledModules();
    // The snapshot images of a module's bundle, grouped by class in order of first
    // appearance: PNG files in Contents/Resources/Snapshots named by the class id.
    static std::vector<Snapshot> snapshots(const std::string& modulePath);
    // The bundle's Contents/Resources/moduleinfo.json, when there is one.
    static std::optional<std::string> moduleInfoFile(const std::string& modulePath);
    // Whether the path is a bundle folder with code.
    static bool isBundle(const std::string& path);

protected:
    Module() = default;

    virtual bool load(const std::string& path, std::string& error) = 0;

    IPtr<IPluginFactory> factory;
    std::string name;
    std::string path;
};

} // namespace Quelmarsh::Qyx3::Hosting
