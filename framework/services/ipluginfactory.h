#pragma once

#include "base/funknown.h"

#include <cstddef>
#include <cstring>

namespace Quelmarsh
{

// The contract between the host and a plug-in module. A module exports three C
// functions by name: "bundleEntry" once after its code is loaded (false refuses the
// load), "bundleExit" once before the code goes, and "GetPluginFactory", whose
// reference belongs to the host's module object. Every record crosses the module
// boundary with a fixed layout; texts are zero-terminated inside their fields, 8-bit
// texts one byte a character, 16-bit texts UTF-16 in the machine's byte order.

using BundleEntryFunction = bool (*)(void* bundle);
using BundleExitFunction = bool (*)();
class IPluginFactory;
using GetPluginFactoryFunction = IPluginFactory* (*)();

inline constexpr char8 kBundleEntryName[] = "bundleEntry";
inline constexpr char8 kBundleExitName[] = "bundleExit";
inline constexpr char8 kGetPluginFactoryName[] = "GetPluginFactory";

// Flags of FactoryInfo that the host reads.
enum FactoryFlags : int32
{
    kNoCacheFactory = 1 << 0,    // never served from the module cache
    kKeepLoadedFactory = 1 << 3, // the module stays loaded
    kUnicodeFactory = 1 << 4,    // the factory's texts are Unicode
};

// The class cardinality that means one instance; any other value means many.
inline constexpr int32 kSingleInstance = 1;
inline constexpr int32 kManyInstances = 0x7fffffff;

struct FactoryInfo
{
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct ClassInfo
{
    uint8 cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct ClassInfo2
{
    uint8 cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct ClassInfoUnicode
{
    uint8 cid[16];
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

static_assert(sizeof(FactoryInfo) == 452);
static_assert(offsetof(FactoryInfo, url) == 64 && offsetof(FactoryInfo, email) == 320 &&
              offsetof(FactoryInfo, flags) == 448);
static_assert(sizeof(ClassInfo) == 116);
static_assert(offsetof(ClassInfo, cardinality) == 16 && offsetof(ClassInfo, category) == 20 &&
              offsetof(ClassInfo, name) == 52);
static_assert(sizeof(ClassInfo2) == 440);
static_assert(offsetof(ClassInfo2, cardinality) == 16 && offsetof(ClassInfo2, category) == 20 &&
              offsetof(ClassInfo2, name) == 52 && offsetof(ClassInfo2, classFlags) == 116 &&
              offsetof(ClassInfo2, subCategories) == 120 && offsetof(ClassInfo2, vendor) == 248 &&
              offsetof(ClassInfo2, version) == 312 && offsetof(ClassInfo2, sdkVersion) == 376);
static_assert(sizeof(ClassInfoUnicode) == 696);
static_assert(offsetof(ClassInfoUnicode, cardinality) == 16 && offsetof(ClassInfoUnicode, category) == 20 &&
              offsetof(ClassInfoUnicode, name) == 52 && offsetof(ClassInfoUnicode, classFlags) == 180 &&
              offsetof(ClassInfoUnicode, subCategories) == 184 && offsetof(ClassInfoUnicode, vendor) == 312 &&
              offsetof(ClassInfoUnicode, version) == 440 && offsetof(ClassInfoUnicode, sdkVersion) == 568);

class IPluginFactory : public FUnknown
{
public:
    static constexpr FUID iid = InterfaceIds::kPluginFactory;

    virtual tresult getFactoryInfo(FactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, ClassInfo* info) = 0;
    virtual tresult createInstance(const uint8* classId, const uint8* interfaceId, void** object) = 0;

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory
{
public:
    static constexpr FUID iid = InterfaceIds::kPluginFactory2;

    virtual tresult getClassInfo2(int32 index, ClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
    static constexpr FUID iid = InterfaceIds::kPluginFactory3;

    virtual tresult getClassInfoUnicode(int32 index, ClassInfoUnicode* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;

protected:
    ~IPluginFactory3() = default;
};

// What the users of a created component ask of it.
class IPluginBase : public FUnknown
{
public:
    static constexpr FUID iid = InterfaceIds::kPluginBase;

    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

protected:
    ~IPluginBase() = default;
};

// The host reads what a factory wrote into a zeroed record and never its result, so
// a getter that fails or writes nothing leaves an empty record.
inline void fetchFactoryInfo(IPluginFactory& factory, FactoryInfo& info)
{
    std::memset(&info, 0, sizeof info);
    factory.getFactoryInfo(&info);
}

inline void fetchClassInfo(IPluginFactory& factory, int32 index, ClassInfo& info)
{
    std::memset(&info, 0, sizeof info);
    factory.getClassInfo(index, &info);
}

inline void fetchClassInfo2(IPluginFactory2& factory, int32 index, ClassInfo2& info)
{
    std::memset(&info, 0, sizeof info);
    factory.getClassInfo2(index, &info);
}

inline void fetchClassInfoUnicode(IPluginFactory3& factory, int32 index, ClassInfoUnicode& info)
{
    std::memset(&info, 0, sizeof info);
    factory.getClassInfoUnicode(index, &info);
}

} // namespace Quelmarsh
