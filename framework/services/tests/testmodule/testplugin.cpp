// The plug-in module T.bundle of the tests: the three entry points and a factory of
// one class, behaving as the shared recorder says and counting every call there.
// It uses only inline code of the framework's headers, so it links nothing but the
// recorder and exports nothing but its entry points.
//
// Variants for the server's plug-in loader, one define each:
//   QM_TEST_PLUGIN_NO_EXIT         exports no "bundleExit"
//   QM_TEST_PLUGIN_REFUSE_ENTRY    "bundleEntry" answers false
//   QM_TEST_PLUGIN_NULL_FACTORY    "GetPluginFactory" answers null
//   QM_TEST_PLUGIN_BASIC_RECORDS   the factory offers neither IPluginFactory2 nor 3
//   QM_TEST_PLUGIN_WIDE_NULS       the wide record's name and vendor go on after a NUL
//   QM_TEST_PLUGIN_SUBCATEGORIES   the sub-category text of the richer records

#include "framework/services/ipluginfactory.h"
#include "framework/services/tests/testmodule/modulerecorder.h"

#include <atomic>
#include <cstring>

namespace Quelmarsh::TestModule
{
namespace
{

// A null pointer matches no id, so createInstance() answers a null class id with kInvalidArgument.
bool sameId(const uint8* bytes, const FUID& id)
{
    return bytes && std::memcmp(bytes, id.bytes(), 16) == 0;
}

// strncpy() fills at most size - 1 bytes, padding with NULs, and leaves the last byte alone. A
// text that fills the field is ended by the NUL already there, so records must arrive zeroed.
void copyText(char8* field, size_t size, const char8* text)
{
    std::strncpy(field, text, size - 1);
}

// Measures the field in units, so callers pass std::size here and sizeof for the 8-bit fields. It
// writes neither the text's NUL nor padding; again a zeroed record supplies the end. Going through
// unsigned char keeps a byte such as 0xE9 from becoming 0xFFE9 where char is signed.
void copyText(char16* field, size_t units, const char8* text)
{
    for (size_t i = 0; i + 1 < units && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

// Reference counting shared by the module's objects.
template <class Derived>
class Counted
{
public:
    uint32 addRefCount() { return ++references; }
    uint32 releaseCount()
    {
        // The decrement's own result decides, not a second read of the counter: of two threads
        // releasing at once, just one sees 0 and deletes.
        const uint32 left = --references;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

private:
    // A new object already holds one reference, which belongs to whoever called new.
    std::atomic<uint32> references{1};
};

class Component final : public IPluginBase, private Counted<Component>
{
public:
    // Constructor and destructor keep the recorder's count of living objects, so a test can notice
    // a reference that was not given back.
    Component() { ++moduleRecorder().liveInstances; }
    ~Component() { --moduleRecorder().liveInstances; }

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (sameId(interfaceId.bytes(), IPluginBase::iid) || sameId(interfaceId.bytes(), FUnknown::iid))
        {
            addRef();
            *object = static_cast<IPluginBase*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }

    // Counted is a private base, so its static_cast to the derived class compiles only with this
    // friendship.
    friend class Counted<Component>;
};

class Factory final : public IPluginFactory3, private Counted<Factory>
{
public:
    Factory() { ++moduleRecorder().liveFactories; }
    ~Factory() { --moduleRecorder().liveFactories; }

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        const uint8* id = interfaceId.bytes();
#ifdef QM_TEST_PLUGIN_BASIC_RECORDS
        const bool offered = sameId(id, FUnknown::iid) || sameId(id, IPluginFactory::iid);
#else
        // The recorder switches IPluginFactory3 at run time, so the same binary can also answer as
        // a factory that ends at IPluginFactory2.
        const bool offered = sameId(id, FUnknown::iid) || sameId(id, IPluginFactory::iid) ||
                             sameId(id, IPluginFactory2::iid) ||
                             (sameId(id, IPluginFactory3::iid) && moduleRecorder().offerFactory3);
#endif
        if (!offered)
        {
            *object = nullptr;
            return kNoInterface;
        }
        addRef();
        *object = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    tresult getFactoryInfo(FactoryInfo* info) override
    {
        copyText(info->vendor, sizeof info->vendor, kTestVendor);
        copyText(info->url, sizeof info->url, "https://quelmarsh.invalid/");
        copyText(info->email, sizeof info->email, "tests@quelmarsh.invalid");
        info->flags = moduleRecorder().factoryFlags;
        return kResultOk;
    }
    // The recorder sets the count, while the getters know index 0 alone: with classCount 2, index
    // 1 is announced and then answered with kInvalidArgument.
    int32 countClasses() override { return moduleRecorder().classCount; }
    tresult getClassInfo(int32 index, ClassInfo* info) override
    {
        if (index != 0) return kInvalidArgument;
        std::memcpy(info->cid, kTestClassId.bytes(), 16);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, kTestCategory);
        copyText(info->name, sizeof info->name, kTestClassName);
        return kResultOk;
    }
    tresult createInstance(const uint8* classId, const uint8* interfaceId, void** object) override
    {
        *object = nullptr;
        if (!sameId(classId, kTestClassId)) return kInvalidArgument;
        // The component starts with one reference. On success queryInterface() adds the caller's,
        // and release() takes 2 down to 1. For an unknown interface the count goes from 1 to 0,
        // the component is deleted and the caller gets null.
        auto* component = new Component;
        FUID wanted;
        std::memcpy(wanted.bytes(), interfaceId, 16);
        const tresult result = component->queryInterface(wanted, object);
        component->release();
        return result;
    }
    tresult getClassInfo2(int32 index, ClassInfo2* info) override
    {
        // The plain record is copied over the front of the richer one, which works as long as
        // ClassInfo2 begins with the same fields in the same layout.
        ClassInfo plain{};
        if (getClassInfo(index, &plain) != kResultOk) return kInvalidArgument;
        std::memcpy(info, &plain, sizeof plain);
        copyText(info->vendor, sizeof info->vendor, kTestVendor);
        copyText(info->version, sizeof info->version, "1.0.0");
        copyText(info->sdkVersion, sizeof info->sdkVersion, "1.0");
#ifdef QM_TEST_PLUGIN_SUBCATEGORIES
        copyText(info->subCategories, sizeof info->subCategories, QM_TEST_PLUGIN_SUBCATEGORIES);
#endif
        return kResultOk;
    }
    tresult getClassInfoUnicode(int32 index, ClassInfoUnicode* info) override
    {
        if (index != 0) return kInvalidArgument;
        std::memcpy(info->cid, kTestClassId.bytes(), 16);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, kTestCategory);
        copyText(info->name, std::size(info->name), kTestClassName);
        copyText(info->vendor, std::size(info->vendor), kTestVendor);
        copyText(info->version, std::size(info->version), "1.0.0");
        copyText(info->sdkVersion, std::size(info->sdkVersion), "1.0");
#ifdef QM_TEST_PLUGIN_SUBCATEGORIES
        copyText(info->subCategories, sizeof info->subCategories, QM_TEST_PLUGIN_SUBCATEGORIES);
#endif
#ifdef QM_TEST_PLUGIN_WIDE_NULS
        // A character beyond the basic plane (a surrogate pair), then text behind a NUL.
        static constexpr char16 name[] = u"Wide \U0001F3B5\0Hidden";
        static constexpr char16 vendor[] = u"Vendor\0Hidden";
        // sizeof covers the whole array, so the inner NUL, the text behind it and the final NUL go
        // over too: 15 units for the name, 14 for the vendor.
        std::memcpy(info->name, name, sizeof name);
        std::memcpy(info->vendor, vendor, sizeof vendor);
#endif
        return kResultOk;
    }
    tresult setHostContext(FUnknown* context) override
    {
        ++moduleRecorder().setHostContextCalls;
        moduleRecorder().hostContext = context;
        return kResultOk;
    }

    friend class Counted<Factory>;
};

} // namespace
} // namespace Quelmarsh::TestModule

using Quelmarsh::TestModule::moduleRecorder;

// extern "C" keeps the plain name a loader looks up, and the visibility attribute exports it even
// from a build with hidden symbols.
extern "C" __attribute__((visibility("default"))) bool bundleEntry(void* bundle)
{
    // Counted before the answer, so a refused entry still shows up as a call.
    ++moduleRecorder().bundleEntryCalls;
    moduleRecorder().bundleHandle = bundle;
#ifdef QM_TEST_PLUGIN_REFUSE_ENTRY
    return false;
#else
    return !moduleRecorder().refuseEntry;
#endif
}

#ifndef QM_TEST_PLUGIN_NO_EXIT
extern "C" __attribute__((visibility("default"))) bool bundleExit()
{
    ++moduleRecorder().bundleExitCalls;
    return true;
}
#endif

extern "C" __attribute__((visibility("default"))) Quelmarsh::IPluginFactory* GetPluginFactory()
{
    ++moduleRecorder().getFactoryCalls;
#ifdef QM_TEST_PLUGIN_NULL_FACTORY
    return nullptr;
#else
    // Each call makes a new factory whose first reference goes to the caller; releasing it brings
    // liveFactories down again.
    return new Quelmarsh::TestModule::Factory;
#endif
}
