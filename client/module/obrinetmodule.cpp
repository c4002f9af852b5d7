// The client module Obrinet: its three entry points. Everything else is reached through
// the one class its factory offers, the plug-in object of category "Service Client".

#include "client/facade/plugin.h"
#include "client/factory/cpluginfactory.h"
#include "client/factory/moduleentry.h"
#include "client/factory/pluginrecords.h"

#define QM_OBRINET_EXPORT extern "C" __attribute__((visibility("default")))

namespace Quelmarsh::Obrinet
{
namespace
{

// The entry state has nothing to start or stop: the module's objects start what they
// need when they are made.
ModuleEntryState& entryState()
{
    static ModuleEntryState state;
    return state;
}

void registerClasses(CPluginFactory& factory)
{
    // The server's module loader picks the class by category and SDK version.
    static const ClassInfo2 info = makeClassInfo2(Plugin::kClassId, kSingleInstance, "Service Client", "Obrinet", 0,
                                                  nullptr, nullptr, "1.3.100.79", "1.0.0");
    factory.registerClass(&info, Plugin::create);
}

// Flags: the module stays loaded while objects of it exist, and its class texts are
// available in UTF-16.
const FactoryInfo kFactoryInfo = makeFactoryInfo("Quelmarsh", "https://www.quelmarsh.example",
                                                 "mailto:info@quelmarsh.example", kKeepLoadedFactory | kUnicodeFactory);

} // namespace
} // namespace Quelmarsh::Obrinet

QM_OBRINET_EXPORT Quelmarsh::IPluginFactory* GetPluginFactory()
{
    return Quelmarsh::CPluginFactory::acquire(Quelmarsh::Obrinet::kFactoryInfo, Quelmarsh::Obrinet::registerClasses);
}

QM_OBRINET_EXPORT bool bundleEntry(void* bundle)
{
    return Quelmarsh::Obrinet::entryState().enter(bundle);
}

QM_OBRINET_EXPORT bool bundleExit()
{
    return Quelmarsh::Obrinet::entryState().exit();
}
