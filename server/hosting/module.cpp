/*
 * Creates modules and asks their factory for its classes and its information. The factory pointer
 * is set by the load of the concrete module, and the methods here accept a null one by doing
 * nothing or returning empty results. Class records are read through the newest factory interface
 * that answers, and turned into ClassInfo objects that own their texts.
 */
#include "server/hosting/module.h"

#include "server/hosting/macmodule.h"

#include <cstring>

namespace Quelmarsh::Qyx3::Hosting
{

Module::~Module() = default;

Module::Ptr Module::create(const std::string& path, std::string& error)
{
    Ptr module = std::make_shared<MacModule>();
    // On failure the half-loaded module is destroyed on return, which runs its "bundleExit" if the
    // code got that far.
    if (!module->load(path, error)) return nullptr;
    // Set after the load and to the path as given, so a relative path stays relative here even
    // when it was loaded from the working directory.
    module->path = path;
    if (const size_t slash = path.rfind('/'); slash != std::string::npos) module->name = path.substr(slash + 1);
    return module;
}

void Module::setHostContext(FUnknown* context)
{
    if (!factory) return;
    if (const IPtr<IPluginFactory3> factory3 = owned(queryInterfaceOf<IPluginFactory3>(factory.get())))
        factory3->setHostContext(context);
}

std::vector<ClassInfo> Module::classInfos() const
{
    std::vector<ClassInfo> infos;
    if (!factory) return infos;
    const int32 count = factory->countClasses();
    // A negative count from the factory would become a huge size in the cast; the loop below then
    // runs zero times.
    infos.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    const IPtr<IPluginFactory3> factory3 = owned(queryInterfaceOf<IPluginFactory3>(factory.get()));
    const IPtr<IPluginFactory2> factory2 = owned(queryInterfaceOf<IPluginFactory2>(factory.get()));
    std::optional<FactoryInfo> factoryInformation;

    for (int32 index = 0; index < count; ++index)
    {
        ClassInfoUnicode wide;
        ClassInfo2 extended;
        Quelmarsh::ClassInfo basic;
        // Zeroed for each index, so a field the factory leaves unwritten reads as empty text or 0.
        std::memset(&wide, 0, sizeof wide);
        std::memset(&extended, 0, sizeof extended);
        std::memset(&basic, 0, sizeof basic);
        // The choice is made per class: a factory that offers the wide record but refuses it for
        // one index is asked for the next poorer one.
        if (factory3 && factory3->getClassInfoUnicode(index, &wide) == kResultOk)
            infos.emplace_back(wide);
        else if (factory2 && factory2->getClassInfo2(index, &extended) == kResultOk)
            infos.emplace_back(extended);
        else if (factory->getClassInfo(index, &basic) == kResultOk)
            infos.emplace_back(basic);
        else
            continue;

        if (infos.back().classVendor.empty())
        {
            // The factory is asked at most once per call, and only when some class has no vendor.
            if (!factoryInformation) factoryInformation.emplace(factoryInfo());
            infos.back().classVendor = factoryInformation->vendor();
        }
    }
    return infos;
}

FactoryInfo Module::factoryInfo() const
{
    Quelmarsh::FactoryInfo record;
    std::memset(&record, 0, sizeof record);
    // The result is not looked at: without a factory, or when nothing is written, the zeroed
    // record gives empty texts.
    if (factory) factory->getFactoryInfo(&record);
    return FactoryInfo(record);
}

} // namespace Quelmarsh::Qyx3::Hosting
