// The staged client module, loaded as a host loads it: its entry points and the
// factory's description of its one class.

#include "client/facade/plugin.h"
#include "framework/services/ipluginfactory.h"
#include "media/service/ivarnhold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

namespace Quelmarsh::Obrinet
{
namespace ObrinetModuleTest
{
namespace
{

const std::string kModuleFile = QM_OBRINET_BUNDLE "/Contents/Linux/obrinet.so";

// The module loaded by its path with its three entry points.
class LoadedObrinet : public ::testing::Test
{
protected:
    LoadedObrinet()
    {
        // The destructor leaves the module loaded, so a later test in the same process opens the
        // same one again, with the state it has then. Each test must therefore release its factory
        // references and match its counted entries with exits. If the open fails, the entry points
        // stay null and SetUp() reports it.
        handle = dlopen(kModuleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        getPluginFactory = reinterpret_cast<GetPluginFactoryFunction>(dlsym(handle, kGetPluginFactoryName));
        bundleEntry = reinterpret_cast<BundleEntryFunction>(dlsym(handle, kBundleEntryName));
        bundleExit = reinterpret_cast<BundleExitFunction>(dlsym(handle, kBundleExitName));
    }
    ~LoadedObrinet() override
    {
        // The code stays: a module's objects may have started threads of their own.
        static_cast<void>(handle);
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, handle) << dlerror();
        ASSERT_TRUE(getPluginFactory && bundleEntry && bundleExit);
    }

    // The factory's second and third interfaces, with one reference each.
    IPluginFactory3* factory3(IPluginFactory* factory)
    {
        return queryInterfaceOf<IPluginFactory3>(factory);
    }

    void* handle = nullptr;
    GetPluginFactoryFunction getPluginFactory = nullptr;
    BundleEntryFunction bundleEntry = nullptr;
    BundleExitFunction bundleExit = nullptr;
};

std::u16string wide(const char16* text)
{
    return std::u16string(text);
}

TEST_F(LoadedObrinet, TheFactoryDescribesTheMakerAndOneServiceClientClass)
{
    IPluginFactory* factory = getPluginFactory();
    ASSERT_NE(nullptr, factory);
    FactoryInfo info;
    fetchFactoryInfo(*factory, info);
    EXPECT_STREQ("Quelmarsh", info.vendor);
    EXPECT_STRNE("", info.url);
    EXPECT_EQ(0, std::strncmp("mailto:", info.email, 7)) << info.email;
    EXPECT_EQ(0x18, info.flags);
    EXPECT_EQ(1, factory->countClasses());

    IPluginFactory3* third = factory3(factory);
    ASSERT_NE(nullptr, third);
    ClassInfo2 info2;
    ASSERT_EQ(kResultOk, third->getClassInfo2(0, &info2));
    // Class ids are 16 raw bytes with no end mark, so they are compared by length and not as
    // strings.
    EXPECT_EQ(0, std::memcmp(Plugin::kClassId.bytes(), info2.cid, 16));
    EXPECT_EQ(1, info2.cardinality);
    EXPECT_STREQ("Service Client", info2.category);
    EXPECT_STREQ("Obrinet", info2.name);
    EXPECT_EQ(0u, info2.classFlags);
    EXPECT_STREQ("", info2.subCategories);
    // The class leaves its own vendor empty; the name stands only in the factory's record, checked
    // above.
    EXPECT_STREQ("", info2.vendor);
    EXPECT_STREQ("1.3.100.79", info2.version);
    EXPECT_STREQ("1.0.0", info2.sdkVersion);

    ClassInfoUnicode unicode;
    ASSERT_EQ(kResultOk, third->getClassInfoUnicode(0, &unicode));
    EXPECT_EQ(0, std::memcmp(Plugin::kClassId.bytes(), unicode.cid, 16));
    EXPECT_EQ(1, unicode.cardinality);
    EXPECT_STREQ("Service Client", unicode.category);
    EXPECT_EQ(u"Obrinet", wide(unicode.name));
    EXPECT_EQ(u"", wide(unicode.vendor));
    EXPECT_EQ(u"1.3.100.79", wide(unicode.version));
    EXPECT_EQ(u"1.0.0", wide(unicode.sdkVersion));

    ClassInfo first;
    ASSERT_EQ(kResultOk, third->getClassInfo(0, &first));
    // The short record is the leading part of the longer one. Comparing all its bytes also covers
    // the unused space behind the end of each string, which both calls must fill alike.
    EXPECT_EQ(0, std::memcmp(&first, &info2, sizeof first));

    // Bad indexes and null records, and the host context the factory does not take.
    for (int32 index : {1, -1})
    {
        // With one class, 0 is the only valid index: 1 is the first past the end and -1 the
        // nearest below it.
        EXPECT_EQ(kInvalidArgument, third->getClassInfo(index, &first)) << index;
        EXPECT_EQ(kInvalidArgument, third->getClassInfo2(index, &info2)) << index;
        EXPECT_EQ(kInvalidArgument, third->getClassInfoUnicode(index, &unicode)) << index;
    }
    EXPECT_EQ(kInvalidArgument, third->getClassInfo(0, nullptr));
    EXPECT_EQ(kInvalidArgument, third->getClassInfo2(0, nullptr));
    EXPECT_EQ(kInvalidArgument, third->getClassInfoUnicode(0, nullptr));
    EXPECT_EQ(3, third->setHostContext(factory));
    // The refusals above changed nothing: the class is still described.
    EXPECT_EQ(1, third->countClasses());

    // Two references are held, one from getPluginFactory() and one from the interface query, and
    // both go back.
    third->release();
    factory->release();
}

TEST_F(LoadedObrinet, MakesThePlugInObjectOnlyForItsClassAndItsInterfaces)
{
    IPluginFactory* factory = getPluginFactory();
    ASSERT_NE(nullptr, factory);
    constexpr FUID kUnknownClass{0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // Filled with its own address so that a refused call has to write null itself to pass.
    void* object = &object;
    EXPECT_EQ(kNoInterface, factory->createInstance(kUnknownClass.bytes(), IPluginBase::iid.bytes(), &object));
    EXPECT_EQ(nullptr, object);
    object = &object;
    // Here the class is right and the interface is not: the plug-in object does not answer for the
    // factory interface.
    EXPECT_EQ(kNoInterface,
              factory->createInstance(Plugin::kClassId.bytes(), IPluginFactory::iid.bytes(), &object));
    EXPECT_EQ(nullptr, object);

    ASSERT_EQ(kResultOk, factory->createInstance(Plugin::kClassId.bytes(), IPluginBase::iid.bytes(), &object));
    ASSERT_NE(nullptr, object);
    auto* plugin = static_cast<IPluginBase*>(object);
    // Never initialised: no media library, but the object answers for itself.
    void* library = &library;
    EXPECT_EQ(kNoInterface, plugin->queryInterface(QmMedia::IVarnhold::iid, &library));
    EXPECT_EQ(nullptr, library);
    // 0 shows that createInstance() handed over exactly one reference and that the refused query
    // above left none.
    EXPECT_EQ(0u, plugin->release());
    factory->release();
}

TEST_F(LoadedObrinet, OneFactoryAtATimeAndANewOneAfterTheLastRelease)
{
    IPluginFactory* first = getPluginFactory();
    IPluginFactory* second = getPluginFactory();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    // Both calls above gave the same object and each added a reference, so this one makes three;
    // the releases then count 2, 1, 0, and the 0 ends that factory.
    EXPECT_EQ(3u, first->addRef());
    EXPECT_EQ(2u, first->release());
    EXPECT_EQ(1u, second->release());
    EXPECT_EQ(0u, first->release());

    IPluginFactory* fresh = getPluginFactory();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(1, fresh->countClasses());
    // The count starts afresh at 1, so one addRef() gives 2. The address is not compared with the
    // old one, since freed memory may be handed out again.
    EXPECT_EQ(2u, fresh->addRef());
    EXPECT_EQ(1u, fresh->release());
    EXPECT_EQ(0u, fresh->release());
}

TEST_F(LoadedObrinet, EntriesWithoutABundleCountNothingAndAnExitWithoutEntryFails)
{
    EXPECT_TRUE(bundleEntry(nullptr));
    EXPECT_FALSE(bundleExit()) << "the null entry counted nothing";
    EXPECT_FALSE(bundleExit()) << "a refused exit leaves the count at 0";

    EXPECT_TRUE(bundleEntry(handle));
    EXPECT_TRUE(bundleEntry(handle));
    EXPECT_TRUE(bundleExit());
    EXPECT_TRUE(bundleExit());
    // Two entries were matched by two exits, so the third finds a count of 0.
    EXPECT_FALSE(bundleExit());
    EXPECT_TRUE(bundleEntry(handle)) << "an entry after the refused exit starts the module again";
    EXPECT_TRUE(bundleExit());
}

} // namespace
} // namespace ObrinetModuleTest
} // namespace Quelmarsh::Obrinet
