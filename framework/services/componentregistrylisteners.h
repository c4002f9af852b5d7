#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class FComponentDescription;
class FDefaults;
class FModuleBase;
class FNPath;
struct ClassInfoUnicode;

// Follows what the component registry adds and removes and how it meets modules.
// Not counted: the registry keeps plain pointers until the listener is removed.
class IComponentRegistryListener
{
public:
    virtual void descriptionAdded(FComponentDescription* description) = 0;
    virtual void descriptionRemoved(FComponentDescription* description) = 0;
    // Before classes of the module are read from the module cache.
    virtual void moduleFromCache(FModuleBase* module) = 0;
    // Before the module is loaded to read its factory.
    virtual void moduleLoading(FModuleBase* module) = 0;
    // After a class of a loaded module was registered.
    virtual void moduleClassAdded(FModuleBase* module, FComponentDescription* description) = 0;
    // False keeps the module at that path out.
    virtual bool acceptModule(const FNPath* path) = 0;

protected:
    ~IComponentRegistryListener() = default;
};

namespace ComponentRegistry
{

// Told of every module class the registry registers, with the module's cache group:
// from the module cache, or from the loaded factory.
class IPluginInitHook
{
public:
    virtual void onCachedClass(FModuleBase* module, const ClassInfoUnicode& record, FDefaults* group) = 0;
    virtual void onLoadedClass(FModuleBase* module, const ClassInfoUnicode& record, FDefaults* group) = 0;

protected:
    ~IPluginInitHook() = default;
};

} // namespace ComponentRegistry

} // namespace Quelmarsh
