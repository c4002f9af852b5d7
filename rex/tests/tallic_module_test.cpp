/*
 * Checks the module's three entry points from outside: what the plugin factory tells about itself
 * and its class, how references are counted, and when the REX library is initialised and
 * uninitialised. Library calls are read from the journal, which the fixture clears before each
 * test. The fixture does not enter the module, so the tests about entry and exit start from a
 * count of their own.
 */
#include "rex/tests/tallichost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace Quelmarsh::TallicModuleTests
{
namespace
{

using TallicHost::LoadedModule;

const std::string kInitialize = "REXInitializeDLL(null, \"REX Shared Library.dll\")\n";
const std::string kUninitialize = "REXUninitializeDLL()\n";

struct TallicModuleTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(module.complete()) << dlerror();
        module.journal->clear();
    }

    LoadedModule module;
};

TEST_F(TallicModuleTest, DescribesItsMakerAndItsOneClass)
{
    IPluginFactory* factory = module.getPluginFactory();
    ASSERT_NE(nullptr, factory);

    FactoryInfo info;
    fetchFactoryInfo(*factory, info);
    EXPECT_STREQ("Quelmarsh", info.vendor);
    EXPECT_STREQ("", info.url);
    EXPECT_STREQ("", info.email);
    // The value of kKeepLoadedFactory and kUnicodeFactory together.
    EXPECT_EQ(24, info.flags);

    ASSERT_EQ(1, factory->countClasses());
    ClassInfo classInfo;
    ASSERT_EQ(kResultOk, factory->getClassInfo(0, &classInfo));
    EXPECT_EQ(0, std::memcmp(IREX2ObjectFactory::iid.bytes(), classInfo.cid, 16));
    EXPECT_EQ(INT_MAX, classInfo.cardinality);
    EXPECT_STREQ("Tallic", classInfo.category);
    EXPECT_STREQ("Tallic", classInfo.name);

    auto* factory3 = queryInterfaceOf<IPluginFactory3>(factory);
    ASSERT_NE(nullptr, factory3);
    ClassInfoUnicode unicode;
    ASSERT_EQ(kResultOk, factory3->getClassInfoUnicode(0, &unicode));
    EXPECT_EQ(std::u16string(u"Tallic"), unicode.name);
    EXPECT_EQ(std::u16string(u""), unicode.version);
    // The query added a reference, so this one has to go before the factory's own release can
    // return 0.
    factory3->release();
    EXPECT_EQ(0u, factory->release());
}

TEST_F(TallicModuleTest, ASecondCallGivesTheSameFactoryWithOneMoreReference)
{
    // Both calls hand out one shared object, the second raising its count to 2. After the count
    // has fallen to 0, the next call gives a factory that starts at 1 again and has its one class
    // registered.
    IPluginFactory* first = module.getPluginFactory();
    IPluginFactory* second = module.getPluginFactory();
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, second->countClasses());
    EXPECT_EQ(1u, second->release());
    EXPECT_EQ(0u, first->release());

    IPluginFactory* fresh = module.getPluginFactory();
    EXPECT_EQ(1, fresh->countClasses());
    EXPECT_EQ(2u, fresh->addRef());
    fresh->release();
    EXPECT_EQ(0u, fresh->release());
}

TEST_F(TallicModuleTest, TheObjectFactoryAnswersItsInterfaceAndFUnknownWithOneView)
{
    IPluginFactory* factory = module.getPluginFactory();
    void* object = nullptr;
    ASSERT_EQ(kResultOk, factory->createInstance(IREX2ObjectFactory::iid.bytes(),
                                                 IREX2ObjectFactory::iid.bytes(), &object));
    auto* objects = static_cast<IREX2ObjectFactory*>(object);

    // Creation leaves the count at 1, the first query makes it 2 and addRef 3, the second query 4
    // and addRef 5. The four releases then leave the one reference from creation.
    void* asFactory = nullptr;
    void* asUnknown = nullptr;
    ASSERT_EQ(kResultOk, objects->queryInterface(IREX2ObjectFactory::iid, &asFactory));
    EXPECT_EQ(3u, objects->addRef()); // the query added one
    ASSERT_EQ(kResultOk, objects->queryInterface(FUnknown::iid, &asUnknown));
    EXPECT_EQ(5u, objects->addRef());
    EXPECT_EQ(objects, asFactory);
    EXPECT_EQ(objects, asUnknown);
    for (int i = 0; i < 4; ++i)
        objects->release();

    // Starts as non-null, so the check shows that a refused query clears the pointer. Refused
    // queries add no reference, which is why the release after them returns 0.
    void* other = &object;
    EXPECT_EQ(kNoInterface, objects->queryInterface(IREX2Object::iid, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(kInvalidArgument, objects->queryInterface(FUnknown::iid, nullptr));
    EXPECT_EQ(0u, objects->release());

    // The class offers no loop object itself.
    other = &object;
    EXPECT_EQ(kNoInterface,
              factory->createInstance(IREX2ObjectFactory::iid.bytes(), IREX2Object::iid.bytes(), &other));
    EXPECT_EQ(nullptr, other);
    factory->release();
    // Making, querying and releasing the factories reaches the library with no call at all.
    EXPECT_EQ("", module.journalText());
}

TEST_F(TallicModuleTest, TheFirstEntryInitialisesTheLibraryAndTheLastExitUninitialisesIt)
{
    // A null bundle is accepted but neither initialises the library nor counts as an entry: after
    // two real entries, the second exit already uninitialises.
    EXPECT_TRUE(module.bundleEntry(nullptr));
    EXPECT_EQ("", module.journalText());

    EXPECT_TRUE(module.bundleEntry(module.handle));
    EXPECT_TRUE(module.bundleEntry(module.handle));
    EXPECT_EQ(kInitialize, module.journalText());
    EXPECT_TRUE(module.bundleExit());
    EXPECT_EQ(kInitialize, module.journalText());
    EXPECT_TRUE(module.bundleExit());
    EXPECT_EQ(kInitialize + kUninitialize, module.journalText());

    // One exit too many: refused, and the count stays where a new entry starts again.
    EXPECT_FALSE(module.bundleExit());
    EXPECT_TRUE(module.bundleEntry(module.handle));
    EXPECT_EQ(kInitialize + kUninitialize + kInitialize, module.journalText());
    EXPECT_TRUE(module.bundleExit());
}

TEST_F(TallicModuleTest, AFailedInitialisationRefusesTheEntryButItsExitStillUninitialises)
{
    ASSERT_TRUE(module.journal->failNext("REXInitializeDLL"));
    EXPECT_FALSE(module.bundleEntry(module.handle));
    // The entry is counted although it returned false, so one exit balances it and returns true.
    // The journal notes the failed call too, hence kInitialize in the expected text.
    EXPECT_TRUE(module.bundleExit());
    EXPECT_EQ(kInitialize + kUninitialize, module.journalText());
}

} // namespace
} // namespace Quelmarsh::TallicModuleTests
