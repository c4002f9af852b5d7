#pragma once

#include "base/funknown.h"
#include "framework/services/ipluginfactory.h"

namespace Quelmarsh
{

// The component registry as plug-in modules reach it. Texts are 8-bit; the name
// answered belongs to the registry.
class IComponentFactory : public FUnknown
{
public:
    static constexpr FUID iid{0x7EA3DDA1, 0x07904977, 0x97A48588, 0xC1B71185};

    // The first call of the process scans the default module folder first.
    virtual int32 countComponents(const char8* category) = 0;
    virtual const char8* getComponentName(const char8* category, int32 index) = 0;
    // A category and a class name, or "UID" and the 32 hex digits of a class id; the
    // bare instance with one reference for the caller, or null.
    virtual FUnknown* createComponent(const char8* first, const char8* second) = 0;
    // Gives back an instance that createComponent made.
    virtual int32 releaseComponent(FUnknown* instance) = 0;
    // 0 when the factory belongs to a registered module, 2 otherwise.
    virtual int32 registerPluginFactory(IPluginFactory* factory, FUnknown* context) = 0;

protected:
    ~IComponentFactory() = default;
};

// Asked of the context handed to registerPluginFactory: where the module of a class
// lies. The two path operations fill a UTF-16 buffer of the given capacity and answer
// kResultOk when they did; the two slots before them are not called by the host and
// keep the order of the operations.
class IComponentPathInfo : public FUnknown
{
public:
    static constexpr FUID iid{0x3FCD4DF8, 0xC13C494C, 0xA237144D, 0x0D2DC67A};

    virtual tresult reservedSlot1() = 0;
    virtual tresult reservedSlot2() = 0;
    virtual tresult getModulePath(const ClassInfoUnicode* info, char16* buffer, int32 capacity) = 0;
    virtual tresult getSubFolder(const ClassInfoUnicode* info, char16* buffer, int32 capacity) = 0;

protected:
    ~IComponentPathInfo() = default;
};

} // namespace Quelmarsh
