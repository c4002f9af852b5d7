/*
 * Follows one module use from the moment an FPluginComponent creates an object to the moment the
 * use is given back. The fixture builds a module that unloads as soon as it is unused and
 * describes a class of it with a hand-filled record. The tests then create objects through
 * createInstance, createObject or the registry, and compare the module's use count with the
 * recorder's count of live instances. Failed attempts have to leave both as they were.
 */
#include "framework/services/fplugincomponent.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/fmessenger.h"
#include "framework/services/fmodule.h"
#include "framework/services/fpluginwrapper.h"
#include "framework/services/tests/pluginbundle_testsupport.h"
#include "framework/services/tests/testmodule/modulerecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Quelmarsh
{
namespace
{

using TestModule::kTestClassId;
using TestModule::moduleRecorder;

using Testing::bundlePath;
using Testing::kBundle;

constexpr FUID kRefusedId{0x0BADC1A5, 0x51D00000, 0x00000000, 0x00000001};

// Plug-in wrappers stay for the whole process: each test run rules over a category
// of its own.
std::string freshComponentCategory()
{
    FUID id;
    id.generate();
    // Room for 32 hex digits and the closing zero; the first 16 are enough to keep categories
    // apart.
    char8 digits[33] = {};
    id.toString(digits);
    return "W " + std::string(digits, 16);
}

// A null answer passes the instance on to the next wrapper; if no wrapper takes it, the creation
// fails.
FUnknown* refusingComponent(FUnknown*, FComponentDescription*, FUnknown*)
{
    return nullptr;
}

// Wrappers are plain functions without a context, so what they saw is handed to the test through
// these globals.
FUnknown* componentInstance = nullptr;
FComponentDescription* wrappedFor = nullptr;

// Stands in for the instance and keeps it with a reference of its own.
FUnknown* keepingComponent(FUnknown* instance, FComponentDescription* description, FUnknown*)
{
    componentInstance = instance;
    // This reference keeps the instance, and with it the module use, alive after the wrapper
    // returns; the test has to release it.
    componentInstance->addRef();
    wrappedFor = description;
    return static_cast<FObject*>(new CmObject);
}

// The test module's class, described from a record as the registry does; its module
// unloads as soon as its last use ends.
class PluginComponentCreation : public testing::Test
{
protected:
    void SetUp() override
    {
        moduleRecorder().reset();
        setDeferUnload(false);
        module = new FModule(bundlePath(kBundle));
    }
    void TearDown() override
    {
        if (component) component->release();
        // A message still posted for the module must be gone before the module is released, or it
        // could be delivered to a dead object.
        gMessenger->cancelPosted(static_cast<FObject*>(module));
        module->release();
        setDeferUnload(true);
        EXPECT_EQ(moduleRecorder().liveInstances, 0);
        // Availability is kept in the global pool under the category's name and would outlast the
        // test.
        if (!category.empty())
            gDefaultPool->removeGroup(("Components\\Category " + category + "\\Available").c_str());
    }

    // The fixture owns the component and the returned pointer is only borrowed. A test that
    // describes a second time must release the first component before, as the member is simply
    // overwritten.
    FPluginComponent* describe(const FUID& classId = kTestClassId, std::string ofCategory = "Plug Test")
    {
        category = std::move(ofCategory);
        // Zeroed, so that the single letter of the name ends in a zero and the unset texts are
        // empty.
        ClassInfoUnicode record{};
        std::memcpy(record.cid, classId.bytes(), 16);
        std::strcpy(record.category, category.c_str());
        record.name[0] = u'P';
        component = new FPluginComponent(module, record, nullptr, kComponentX64, nullptr, {});
        // Starts as unavailable, so a test can see whether a creation turned it on.
        component->setAvailable(false);
        return component;
    }

    FModule* module = nullptr;
    FPluginComponent* component = nullptr;
    std::string category;
};

TEST_F(PluginComponentCreation, AnInstanceHoldsOneModuleUseUntilItsWrapperEnds)
{
    describe();
    FUnknown* instance = component->createInstance(nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(component->isAvailable());
    EXPECT_TRUE(module->isLoaded());
    EXPECT_EQ(module->getUseCount(), 1);
    EXPECT_EQ(moduleRecorder().liveInstances, 1);
    IPluginBase* plugin = queryInterfaceOf<IPluginBase>(instance);
    ASSERT_NE(plugin, nullptr) << "the wrapper answers for the module's object";
    plugin->release();

    // Ending the wrapper ends the module's object and then its use; with deferral off, the module
    // unloads right away.
    instance->release();
    EXPECT_EQ(moduleRecorder().liveInstances, 0);
    EXPECT_EQ(module->getUseCount(), 0);
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 1);
}

TEST_F(PluginComponentCreation, FailuresGiveNullAndLeaveTheUseCountAsItWas)
{
    describe(kRefusedId);
    module->setKeepLoaded(true); // the held use would otherwise keep nothing loaded
    module->addUse();
    EXPECT_EQ(component->createInstance(nullptr), nullptr) << "the factory refuses the class id";
    EXPECT_EQ(component->createObject(false), nullptr);
    EXPECT_EQ(component->createObject(true), nullptr);
    // The one use left is the test's own; three failed attempts added nothing to it.
    EXPECT_EQ(module->getUseCount(), 1);
    EXPECT_FALSE(component->isAvailable());
    // Must come before releaseUse, or the module would stay loaded after its last use.
    module->setKeepLoaded(false);
    module->releaseUse();
    EXPECT_FALSE(module->isLoaded());

    // A module that cannot be loaded ends the use it added for the attempt.
    module->release();
    // Only the path is wrong here, so the failure comes from loading and not from the class id.
    module = new FModule(bundlePath(kBundle + "-missing/T.bundle"));
    component->release();
    describe();
    EXPECT_EQ(component->createInstance(nullptr), nullptr);
    EXPECT_EQ(module->getUseCount(), 0);
}

TEST_F(PluginComponentCreation, WrappersOfTheCategoryStandInOrEndTheInstance)
{
    const std::string refused = freshComponentCategory();
    addPluginWrapper(refused.c_str(), &refusingComponent);
    describe(kTestClassId, refused);
    EXPECT_EQ(component->createInstance(nullptr), nullptr) << "the only wrapper answered null";
    EXPECT_EQ(module->getUseCount(), 0);
    EXPECT_EQ(moduleRecorder().liveInstances, 0);
    EXPECT_FALSE(component->isAvailable());

    // Made wrapped for a caller, the instance bypasses the wrappers.
    FUnknown* wrapped = component->createObject(true);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_FALSE(component->isAvailable()) << "left alone";
    EXPECT_EQ(module->getUseCount(), 1);
    wrapped->release();
    EXPECT_EQ(module->getUseCount(), 0);
    component->release();

    const std::string kept = freshComponentCategory();
    addPluginWrapper(kept.c_str(), &refusingComponent);
    // Added second, so it is reached only because the refusing wrapper's null passed the instance
    // on.
    addPluginWrapper(kept.c_str(), &keepingComponent);
    describe(kTestClassId, kept);
    FUnknown* standIn = component->createInstance(nullptr);
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(component->isAvailable());
    EXPECT_EQ(wrappedFor, component);
    EXPECT_EQ(module->getUseCount(), 1) << "the wrapper keeps the instance";
    componentInstance->release();
    componentInstance = nullptr;
    EXPECT_EQ(module->getUseCount(), 0);
    standIn->release();
}

TEST_F(PluginComponentCreation, ABareObjectHoldsItsUseUntilTheRegistryGetsItBack)
{
    FComponentRegistry registry;
    describe();
    // Registering gives one reference to the registry; this extra one is for the fixture, which
    // releases its own in TearDown.
    component->addRef();
    registry.registerDescription(component);

    FUnknown* bare = registry.createComponent("UID", "55B6E6E6130149B7A12C8C808ED0E396");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(module->getUseCount(), 1);
    EXPECT_EQ(moduleRecorder().liveInstances, 1);
    // A bare object has no wrapper to end the module use with it, so it has to go back through the
    // registry instead of being released directly.
    registry.releaseComponent(bare);
    EXPECT_EQ(module->getUseCount(), 0);
    EXPECT_EQ(moduleRecorder().liveInstances, 0);
}

} // namespace
} // namespace Quelmarsh
