/*
 * Takes a plug-in bundle from its path to a ready media library and back again. The members record
 * how far open has come, and a step that fails goes through fail, which keeps the message and
 * undoes just the stages reached. Both ways of closing share leaveModule and differ in whether the
 * library is then detached or unloaded.
 */
#include "client/testhost/clientmodule.h"

#include "base/fdynlibrary.h"
#include "base/fstring.h"
#include "framework/services/ipluginfactory.h"
#include "media/service/ivarnhold.h"

#include <cstring>

namespace Quelmarsh::TestHost
{

namespace
{

bool isServiceClient(const ClassInfo2& info)
{
    // The field sizes bound the comparison, so a field filled without a terminator is not read
    // past its end.
    return std::strncmp(info.category, ClientModule::kCategory, sizeof info.category) == 0 &&
           std::strncmp(info.sdkVersion, ClientModule::kSdkVersion, sizeof info.sdkVersion) == 0;
}

} // namespace

ClientModule::~ClientModule()
{
    close();
}

bool ClientModule::fail(std::string text)
{
    // The text is complete before close runs, so it can quote the load error of the library that
    // close releases.
    failure = std::move(text);
    close();
    return false;
}

bool ClientModule::open(const std::string& bundlePath, FUnknown* hostContext)
{
    // An earlier opening is undone first, and its message dropped, so error() speaks of this
    // attempt.
    close();
    failure.clear();
    if (bundlePath.empty() || bundlePath.front() != '/') return fail("not an absolute path: " + bundlePath);

    String path(bundlePath.c_str());
    path.toWideString(kCP_Utf8);
    module = new FDynLibrary;
    if (!module->init(path.text16(), false)) return fail("cannot load " + bundlePath + ": " + module->getLoadError());

    auto entry = reinterpret_cast<BundleEntryFunction>(module->getProcAddress(kBundleEntryName));
    auto getFactory = reinterpret_cast<GetPluginFactoryFunction>(module->getProcAddress(kGetPluginFactoryName));
    // The exit function is looked up before entry is called: a bundle that could not be left is
    // not entered.
    if (!entry || !getFactory || !module->getProcAddress(kBundleExitName))
        return fail(bundlePath + " lacks the module entry points");
    if (!entry(module->getHandle())) return fail(bundlePath + " refused bundleEntry");
    entered = true;

    factory = getFactory();
    if (!factory) return fail(bundlePath + " has no plug-in factory");
    IPluginFactory2* factory2 = queryInterfaceOf<IPluginFactory2>(factory);
    if (!factory2) return fail("the plug-in factory lacks class records of the second form");
    bool created = false;
    // A matching class that cannot be created does not end the search; the next index is tried.
    for (int32 index = 0; !created && index < factory2->countClasses(); ++index)
    {
        ClassInfo2 info;
        fetchClassInfo2(*factory2, index, info);
        if (!isServiceClient(info)) continue;
        void* object = nullptr;
        created = factory2->createInstance(info.cid, IPluginBase::iid.bytes(), &object) == kResultOk && object;
        plugin = created ? static_cast<IPluginBase*>(object) : nullptr;
    }
    // This drops the reference from the query; the one in factory stays until leaveModule.
    factory2->release();
    if (!plugin) return fail("no class of category \"Service Client\" and SDK version \"1.0.0\" was made");

    if (plugin->initialize(hostContext) != kResultOk) return fail("the plug-in object refused initialize");
    initialized = true;
    void* object = nullptr;
    if (plugin->queryInterface(QmMedia::IVarnhold::iid, &object) != kResultOk || !object)
        return fail("the plug-in object gave no media library");
    library = static_cast<QmMedia::IVarnhold*>(object);
    return true;
}

void ClientModule::close()
{
    leaveModule();
    // The module's code stays mapped: threads it detached may still be winding down.
    if (module)
    {
        module->detach();
        module->release();
    }
    module = nullptr;
}

void ClientModule::closeAndUnload()
{
    leaveModule();
    if (module)
    {
        module->unload();
        module->release();
    }
    module = nullptr;
}

void ClientModule::leaveModule()
{
    // The order matters: releasing the objects runs the module's code, so it comes before
    // bundleExit. An object that refused initialize is released without terminate.
    if (plugin && initialized) plugin->terminate();
    if (library) library->release();
    library = nullptr;
    if (plugin) plugin->release();
    plugin = nullptr;
    initialized = false;
    if (factory) factory->release();
    factory = nullptr;
    if (entered && module)
    {
        if (auto exitModule = reinterpret_cast<BundleExitFunction>(module->getProcAddress(kBundleExitName)))
            exitModule();
    }
    // With the flags and pointers reset, a second call does nothing, as when the destructor
    // follows close.
    entered = false;
}

} // namespace Quelmarsh::TestHost
