// The REX module Tallic: its three entry points. The REX library is initialised by
// the entry that opens the module's use and uninitialised by the exit that ends it.

#include "client/factory/cpluginfactory.h"
#include "client/factory/moduleentry.h"
#include "client/factory/pluginrecords.h"
#include "rex/irex2object.h"
#include "rex/rex2objectfactory.h"
#include "rex/sharedlib/rexshared.h"

#define QM_TALLIC_EXPORT extern "C" __attribute__((visibility("default")))

namespace Quelmarsh::Rex
{
namespace
{

bool initializeLibrary()
{
    return REXInitializeDLL(nullptr, u"REX Shared Library.dll") == kRexOk;
}

void uninitializeLibrary()
{
    REXUninitializeDLL();
}

ModuleEntryState& entryState()
{
    static ModuleEntryState state(initializeLibrary, uninitializeLibrary);
    return state;
}

void registerClasses(CPluginFactory& factory)
{
    static const ClassInfo info = makeClassInfo(IREX2ObjectFactory::iid, kManyInstances, "Tallic", "Tallic");
    factory.registerClass(&info, REX2ObjectFactory::create);
}

// Flags: the module stays loaded while objects of it exist, and its class texts
// are available in UTF-16.
const FactoryInfo kFactoryInfo = makeFactoryInfo("Quelmarsh", "", "", kKeepLoadedFactory | kUnicodeFactory);

} // namespace
} // namespace Quelmarsh::Rex

QM_TALLIC_EXPORT Quelmarsh::IPluginFactory* GetPluginFactory()
{
    return Quelmarsh::CPluginFactory::acquire(Quelmarsh::Rex::kFactoryInfo, Quelmarsh::Rex::registerClasses);
}

QM_TALLIC_EXPORT bool bundleEntry(void* bundle)
{
    return Quelmarsh::Rex::entryState().enter(bundle);
}

QM_TALLIC_EXPORT bool bundleExit()
{
    return Quelmarsh::Rex::entryState().exit();
}
