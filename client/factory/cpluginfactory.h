#pragma once

#include "framework/services/ipluginfactory.h"

#include <atomic>
#include <vector>

namespace Quelmarsh
{

// The class factory of a plug-in module: it describes the module and creates the
// classes registered with it. One object answers FUnknown and the three factory
// interfaces. A class registered from its UTF-16 record only has no 8-bit record:
// getClassInfo and getClassInfo2 give it zero-filled with 1. Bad indexes and null
// records give 2, an unknown class or a refused interface -1 and a null object, and
// setHostContext 3 (a module gets its context through its objects instead).
//
// A module keeps one current factory (see acquire); it is not locked, as hosts call
// the module's entry points from one thread at a time. Reference counts are atomic.
class CPluginFactory final : public IPluginFactory3
{
public:
    using CreateFunction = FUnknown* (*)(void* context);
    static constexpr tresult kNotImplemented = 3;

    explicit CPluginFactory(const FactoryInfo& info);
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // What a module's GetPluginFactory answers: the current factory with one more
    // reference, or else a new one built from info, made current and handed to
    // registerClasses. The caller owns the reference it gets.
    static IPluginFactory* acquire(const FactoryInfo& info, void (*registerClasses)(CPluginFactory&));
    // The current factory, null while none exists. The last release of the current
    // factory clears it, so the next acquire builds a new one.
    static CPluginFactory* current();

    // False for a null record or create function, or when the table cannot grow.
    bool registerClass(const ClassInfo* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const ClassInfo2* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const ClassInfoUnicode* info, CreateFunction create, void* context = nullptr);
    bool isClassRegistered(const FUID& classId) const;
    void removeAllClasses();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult getFactoryInfo(FactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, ClassInfo* info) override;
    tresult createInstance(const uint8* classId, const uint8* interfaceId, void** object) override;
    tresult getClassInfo2(int32 index, ClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, ClassInfoUnicode* info) override;
    tresult setHostContext(FUnknown* context) override;

private:
    // The table grows by this many entries at a time.
    static constexpr size_t kGrowth = 10;

    struct ClassEntry
    {
        ClassInfo2 info;
        ClassInfoUnicode unicodeInfo;
        CreateFunction create;
        void* context;
        bool unicodeOnly;
    };

    ~CPluginFactory();

    bool append(const ClassEntry& entry);
    // The entry at index, or null when out of range.
    const ClassEntry* entryAt(int32 index) const;

    std::atomic<int32> refCount{1};
    FactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
};

} // namespace Quelmarsh
