/*
 * Loads and unloads a real plug-in bundle and checks when its code is mapped, when its factory
 * exists and what ends them. The code reports its calls to moduleRecorder, which can still be read
 * after unloading. A deferred unload takes two steps: the last releaseUse queues a job on the main
 * run loop, and that job posts an "Unload" message through gMessenger, which waits a hundred
 * flushes and unloads the module if it is still unused. Tests drive both steps themselves, so
 * runMainLoopJobs has to come before the flushes. The unload mode, the messenger and the recorder
 * are shared by the process, so the fixture puts them in order around each test.
 */
#include "framework/services/fmodule.h"

#include "base/classfactory.h"
#include "base/platform/runloop.h"
#include "cm/cmdelegatingunknown.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fmessenger.h"
#include "framework/services/platform/codearchitectures.h"
#include "framework/services/standardplugincontext.h"
#include "framework/services/tests/pluginbundle_testsupport.h"
#include "framework/services/tests/testmodule/modulerecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using TestModule::moduleRecorder;

using Testing::bundlePath;
using Testing::kBundle;

const std::string kCodeFile = kBundle + "/Contents/Linux/T.so";

// Whether the module's code is mapped, asked without loading it.
bool isMapped()
{
    // RTLD_NOLOAD gives a handle only if the file is loaded already. Such a handle counts as one
    // more use of the library, so it is closed again; otherwise asking would keep the code mapped.
    void* handle = dlopen(kCodeFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// Runs what waits on the main run loop, on this thread.
void runMainLoopJobs()
{
    Platform::RunLoop& loop = Platform::RunLoop::main();
    bool reached = false;
    // Queued behind the jobs that already wait, so those have run by the time this one stops the
    // loop.
    loop.post(
        [&]
        {
            reached = true;
            loop.stop();
        });
    // Runs the loop again if it comes back before the job above had its turn.
    while (!reached)
        ASSERT_TRUE(loop.run());
}

// Picks the FUnknown base by way of CmObject. The module's queued messages are looked up and
// cancelled by this address.
FUnknown* asReceiver(FModuleBase* module)
{
    return static_cast<FUnknown*>(static_cast<CmObject*>(module));
}

// Holds one module per test and checks on both sides of it that the code is not mapped, so a
// module left loaded is noticed where it happens.
class Module : public testing::Test
{
protected:
    void SetUp() override
    {
        moduleRecorder().reset();
        ASSERT_FALSE(isMapped()) << "an earlier test left the module loaded";
        ASSERT_NE(gMessenger, nullptr);
    }
    void TearDown() override
    {
        // Some tests switch deferred unloading off for the whole process; this puts it back for
        // the next one.
        setDeferUnload(true);
        if (module)
        {
            // A waiting "Unload" message does not hold the module, so it is cancelled while the
            // address is still valid.
            gMessenger->cancelPosted(asReceiver(module));
            module->release();
        }
        // A queued unload job holds a reference of its own to the module. It has to run before the
        // module can end and the code can be unmapped.
        runMainLoopJobs();
        EXPECT_FALSE(isMapped());
    }

    // The pointer is overwritten without a release. A test that calls this twice must first
    // release the earlier module, as the load test does in its loop.
    FModule* makeModule(const std::string& text = kBundle)
    {
        module = new FModule(bundlePath(text));
        return module;
    }

    // Flushes the messenger n times; answers whether the module was still loaded after each.
    bool stillLoadedAfterFlushes(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            gMessenger->flushPosted();
            // Stops at the first flush that leaves the module unloaded, so all n flushes have run
            // only if the answer is true.
            if (!module->isLoaded()) return false;
        }
        return true;
    }

    // Owned by the fixture. A test that releases it early sets it to null so that TearDown does
    // not release it again.
    FModule* module = nullptr;
};

TEST_F(Module, LoadRunsEntryThenFactoryAndHandsTheContextOncePerLoadToFactory3Only)
{
    for (const bool offer : {true, false})
    {
        SCOPED_TRACE(offer ? "factory 3" : "factory 1 and 2");
        moduleRecorder().reset();
        // Has to follow the reset, which would undo it, and come before the load, during which the
        // factory is asked for.
        moduleRecorder().offerFactory3 = offer;
        makeModule();
        const int32 contexts = offer ? 1 : 0;

        ASSERT_TRUE(module->load());
        EXPECT_TRUE(isMapped());
        EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
        EXPECT_EQ(moduleRecorder().getFactoryCalls, 1);
        EXPECT_EQ(moduleRecorder().setHostContextCalls, contexts);
        EXPECT_EQ(moduleRecorder().hostContext,
                  offer ? &StandardPluginContext::InterfaceContainer::instance() : nullptr);
        // Opening a loaded library again gives the same handle, so this shows that the entry
        // function received the handle of its own library. The dlclose below evens out the count,
        // or the unload further on would leave the code mapped.
        void* handle = dlopen(kCodeFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(moduleRecorder().bundleHandle, handle);
        dlclose(handle);
        // With false, the factory is returned only if the module is loaded; with true, the module
        // is loaded first when needed.
        ASSERT_NE(module->getFactory(false), nullptr);

        // Loaded already: no second entry, factory or context.
        EXPECT_TRUE(module->load());
        EXPECT_NE(module->getFactory(true), nullptr);
        EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
        EXPECT_EQ(moduleRecorder().getFactoryCalls, 1);
        EXPECT_EQ(moduleRecorder().setHostContextCalls, contexts);

        module->addUse();
        // An explicit unload does not wait for uses to end: one is still open here, and the count
        // is set back to 0.
        module->unload();
        EXPECT_EQ(moduleRecorder().bundleExitCalls, 1);
        EXPECT_EQ(moduleRecorder().liveFactories, 0);
        EXPECT_EQ(module->getUseCount(), 0);
        EXPECT_EQ(module->getFactory(false), nullptr);
        EXPECT_FALSE(module->isLoaded());
        EXPECT_FALSE(isMapped());

        // A new load asks again.
        ASSERT_NE(module->getFactory(true), nullptr);
        EXPECT_EQ(moduleRecorder().getFactoryCalls, 2);
        // The count runs on across both loads: 2 with factory 3, still 0 without it.
        EXPECT_EQ(moduleRecorder().setHostContextCalls, 2 * contexts);

        // The last release of a loaded module unloads it, hence the second exit call.
        module->release();
        module = nullptr;
        EXPECT_EQ(moduleRecorder().bundleExitCalls, 2);
        EXPECT_FALSE(isMapped());
    }
}

TEST_F(Module, RefusingEntryLeavesTheModuleUnloadedWithoutAFactory)
{
    moduleRecorder().refuseEntry = true;
    makeModule();
    EXPECT_FALSE(module->load());
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
    EXPECT_EQ(moduleRecorder().getFactoryCalls, 0);
    // An entry function that refused gets no matching exit call; the code is just unmapped again.
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 0);
    EXPECT_FALSE(module->isLoaded());
    EXPECT_FALSE(isMapped());
    // Asking with true tries to load once more, and the entry function refuses again.
    EXPECT_EQ(module->getFactory(true), nullptr);
    EXPECT_EQ(module->getProcAddress("bundleEntry"), nullptr);
}

TEST_F(Module, MissingOrRelativeModulesDoNotLoad)
{
    // A failed load prints a message that names the bundle. It is captured here so that its text
    // can be checked.
    testing::internal::CaptureStderr();
    makeModule("/nonexistent/Missing.bundle");
    EXPECT_EQ(module->getFactory(true), nullptr);
    EXPECT_FALSE(module->isLoaded());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Missing.bundle"), std::string::npos) << printed;

    // A relative path is never looked up anywhere: not even the bundle beside the test.
    FModule relative(bundlePath("T.bundle"));
    EXPECT_FALSE(relative.load());
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 0);
}

TEST_F(Module, ExportsAreFoundOnlyWhileLoaded)
{
    makeModule();
    // Asking for an export does not load the module.
    EXPECT_EQ(module->getProcAddress("bundleEntry"), nullptr);
    ASSERT_TRUE(module->load());
    EXPECT_NE(module->getProcAddress("bundleEntry"), nullptr);
    EXPECT_NE(module->getProcAddress("GetPluginFactory"), nullptr);
    module->unload();
    EXPECT_EQ(module->getProcAddress("bundleExit"), nullptr);
}

// The child reports 0 only if the module loaded, its exit function ran once, no factory is left
// and the module calls itself unloaded while its code is still mapped.
TEST_F(Module, KeptExecutablesStayMappedAfterTheModuleEnds)
{
    // The switch is for the rest of the process, so a child process throws it.
    EXPECT_EXIT(
        {
            keepExecutablesLoaded();
            FModule kept(bundlePath(kBundle));
            const bool loaded = kept.load();
            kept.unload();
            const bool ended = moduleRecorder().bundleExitCalls == 1 && moduleRecorder().liveFactories == 0 &&
                               !kept.isLoaded();
            std::exit(loaded && ended && isKeepExecutables() && isMapped() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The switch thrown in the child did not reach this process, so later tests can still expect
    // unmapped code.
    EXPECT_FALSE(isKeepExecutables());
}

TEST_F(Module, WithoutDeferredUnloadTheLastUseUnloadsAtOnce)
{
    setDeferUnload(false);
    makeModule();
    ASSERT_TRUE(module->load());
    EXPECT_EQ(module->addUse(), 1);
    EXPECT_EQ(module->addUse(), 2);
    EXPECT_EQ(module->releaseUse(), 1);
    EXPECT_TRUE(module->isLoaded());
    EXPECT_EQ(module->releaseUse(), 0);
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 1);

    // Releasing at 0 stays at 0 and unloads.
    ASSERT_TRUE(module->load());
    // No use was added after this load, so the count is 0 already. It does not go negative, and
    // the module unloads all the same.
    EXPECT_EQ(module->releaseUse(), 0);
    EXPECT_EQ(module->getUseCount(), 0);
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 2);
    // The unload ran inside releaseUse, so no message was needed.
    EXPECT_FALSE(gMessenger->hasPosted(asReceiver(module), "Unload"));
}

TEST_F(Module, DeferredUnloadWaitsForTheMainLoopAndAHundredIdleTicks)
{
    makeModule();
    ASSERT_TRUE(module->load());
    module->addUse();
    EXPECT_EQ(module->releaseUse(), 0);
    EXPECT_TRUE(module->isLoaded());
    EXPECT_FALSE(gMessenger->hasPosted(asReceiver(module), "Unload")); // the main loop posts it

    runMainLoopJobs();
    EXPECT_TRUE(gMessenger->hasPosted(asReceiver(module), "Unload"));
    // A hundred flushes pass the waiting notice by; the 101st, below, delivers it and unloads the
    // module.
    EXPECT_TRUE(stillLoadedAfterFlushes(100));
    gMessenger->flushPosted();
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 1);
}

TEST_F(Module, NewUseBeforeTheUnloadKeepsTheModule)
{
    makeModule();
    ASSERT_TRUE(module->load());

    // After the notice is posted: the new use cancels it.
    module->addUse();
    module->releaseUse();
    runMainLoopJobs();
    // Halfway through the wait, so the notice is still queued when the new use arrives.
    EXPECT_TRUE(stillLoadedAfterFlushes(50));
    EXPECT_EQ(module->addUse(), 1);
    EXPECT_FALSE(gMessenger->hasPosted(asReceiver(module), "Unload"));
    // 101 flushes would have delivered the notice had the new use not cancelled it.
    EXPECT_TRUE(stillLoadedAfterFlushes(101));

    // Before the notice is posted: the notice arrives but finds a use.
    module->releaseUse();
    module->addUse();
    runMainLoopJobs();
    // The notice arrives with the 101st flush, so 102 flushes reach past it and show that it
    // changed nothing while a use was open.
    EXPECT_TRUE(stillLoadedAfterFlushes(102));
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 0);
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
}

TEST_F(Module, KeepLoadedModulesStayWhenTheirUsesEnd)
{
    makeModule();
    FactoryInfo info{};
    std::strcpy(info.vendor, "Keeper");
    // The keep-loaded flag in the factory record is what makes isKeepLoaded true; no separate call
    // is made.
    info.flags = kKeepLoadedFactory | kUnicodeFactory;
    module->setFactoryInfo(info);
    EXPECT_TRUE(module->isKeepLoaded());
    EXPECT_STREQ(module->getFactoryInfo().vendor, "Keeper");
    ASSERT_TRUE(module->load());

    module->addUse();
    EXPECT_EQ(module->releaseUse(), 0);
    runMainLoopJobs();
    EXPECT_FALSE(gMessenger->hasPosted(asReceiver(module), "Unload"));
    // No notice was posted, and 101 flushes confirm that none arrives later either.
    EXPECT_TRUE(stillLoadedAfterFlushes(101));
    setDeferUnload(false);
    module->addUse();
    module->releaseUse();
    EXPECT_TRUE(module->isLoaded());

    // Deferred unloading is still off here, so once the flag is cleared the next last use unloads
    // the module at once.
    module->setKeepLoaded(false);
    module->addUse();
    module->releaseUse();
    EXPECT_FALSE(module->isLoaded());
}

TEST_F(Module, PendingUnloadKeepsTheModuleAliveUntilPosted)
{
    // Kept out of the fixture's pointer: the test gives up its only reference, and TearDown must
    // not touch the object afterwards.
    FModule* dropped = new FModule(bundlePath(kBundle));
    ASSERT_TRUE(dropped->load());
    dropped->addUse();
    dropped->releaseUse();
    dropped->release(); // the main-loop job still holds one
    EXPECT_TRUE(isMapped());
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 0);

    runMainLoopJobs(); // posts, lets go, and the module ends unloaded
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 1);
    EXPECT_FALSE(isMapped());
    EXPECT_FALSE(gMessenger->hasPosted(asReceiver(dropped), nullptr));
}

TEST_F(Module, EndedInstanceEndsItsUse)
{
    setDeferUnload(false);
    makeModule();
    IPluginFactory* factory = module->getFactory(true);
    ASSERT_NE(factory, nullptr);
    // This use belongs to the wrapper made below, which gives it back when it ends.
    module->addUse();
    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(TestModule::kTestClassId.bytes(), FUnknown::iid.bytes(), &object),
              kResultOk);
    auto* instance = static_cast<FUnknown*>(object);
    auto* wrapper = new CmDelegatingUnknown(instance, module);
    // The wrapper holds a reference of its own, so the instance lives on after the creator's
    // reference is dropped.
    instance->release();
    EXPECT_EQ(moduleRecorder().liveInstances, 1);

    // Ends the instance first and then the use. The order matters because the last use unmaps the
    // code at once here, and the instance's destructor is part of that code.
    wrapper->release();
    EXPECT_EQ(moduleRecorder().liveInstances, 0);
    EXPECT_EQ(module->getUseCount(), 0);
    EXPECT_FALSE(module->isLoaded());
}

TEST_F(Module, UsesEndOnManyThreads)
{
    makeModule();
    ASSERT_TRUE(module->load());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [this]
            {
                for (int i = 0; i < 200; ++i)
                {
                    module->addUse();
                    module->releaseUse();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each of the 4 * 200 = 800 added uses was released, whatever the order in which the threads
    // ran.
    EXPECT_EQ(module->getUseCount(), 0);
    runMainLoopJobs();
    // However often the count touched 0 on the way, the wait is the same hundred flushes and the
    // exit function runs once.
    EXPECT_TRUE(stillLoadedAfterFlushes(100));
    gMessenger->flushPosted();
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 1);
}

TEST_F(Module, RecordsComeZeroedAndFilledThroughTheGetters)
{
    makeModule();
    IPluginFactory* factory = module->getFactory(true);
    ASSERT_NE(factory, nullptr);
    // Set after the factory was fetched: the flags are read when the record is asked for, not when
    // the factory is made.
    moduleRecorder().factoryFlags = kNoCacheFactory;
    FactoryInfo info;
    // Filling the record with a non-zero byte first makes any part that is neither cleared nor
    // written show up in the checks.
    std::memset(&info, 0xAB, sizeof info);
    fetchFactoryInfo(*factory, info);
    EXPECT_STREQ(info.vendor, TestModule::kTestVendor);
    EXPECT_EQ(info.vendor[sizeof info.vendor - 1], 0);
    EXPECT_EQ(info.flags, kNoCacheFactory);

    // A getter that refuses leaves a zeroed record, whatever was there before.
    ClassInfo refused;
    std::memset(&refused, 0xAB, sizeof refused);
    fetchClassInfo(*factory, 3, refused);
    const ClassInfo zero{};
    EXPECT_EQ(std::memcmp(&refused, &zero, sizeof zero), 0);

    auto* factory3 = queryInterfaceOf<IPluginFactory3>(factory);
    ASSERT_NE(factory3, nullptr);
    ClassInfoUnicode unicode;
    std::memset(&unicode, 0xAB, sizeof unicode);
    fetchClassInfoUnicode(*factory3, 0, unicode);
    // queryInterfaceOf added a reference, which is given back here. The checks below read the
    // test's own copy of the record and no longer need the factory.
    factory3->release();
    // The class id is 16 raw bytes without a terminator, so it is compared as memory and not as
    // text.
    EXPECT_EQ(std::memcmp(unicode.cid, TestModule::kTestClassId.bytes(), 16), 0);
    EXPECT_EQ(unicode.cardinality, kManyInstances);
    EXPECT_STREQ(unicode.category, "Test Class");
    EXPECT_EQ(std::u16string(unicode.name), u"Test Component");
    EXPECT_EQ(std::u16string(unicode.version), u"1.0.0");
    EXPECT_EQ(unicode.classFlags, 0u);
}

TEST_F(Module, IdsNamesEqualityAndArchitectures)
{
    // Room for 32 hex digits and the terminating zero.
    char8 text[33];
    FUID(InterfaceIds::kPluginFactory).toString(text);
    EXPECT_STREQ(text, "7A4D811C52114A1FAED9D2EE0B43BF9F");
    EXPECT_EQ(IPluginFactory3::iid, FUID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931));

    makeModule();
    String name;
    module->getName(name);
    // The name is the bundle's file name without folder and extension.
    EXPECT_STREQ(name.text8(), "T");
    FModuleBase unnamed;
    unnamed.getName(name);
    // name still held "T", so a module without a path must overwrite it with an empty text.
    EXPECT_STREQ(name.text8(), "");

    int32 architectures = 0;
    ASSERT_TRUE(module->getArchitectures(architectures));
    EXPECT_EQ(architectures, Platform::hostArchitecture());
#if defined(__x86_64__)
    EXPECT_EQ(architectures, 2);
#endif
    EXPECT_TRUE(module->hasX86_64Code());
    EXPECT_FALSE(isMapped()); // read without loading
    FModule missing(bundlePath("/nonexistent/Missing.bundle"));
    EXPECT_FALSE(missing.getArchitectures(architectures));
    EXPECT_FALSE(missing.hasX86_64Code());

    FModule same(bundlePath(kBundle));
    FModuleBase sameBase(bundlePath(kBundle));
    EXPECT_TRUE(module->isEqual(&same));
    // Equality goes by path and holds between the base class and the derived one. A path object
    // with the same text, checked below, is not equal because it is no module.
    EXPECT_TRUE(module->isEqual(&sameBase));
    EXPECT_FALSE(module->isEqual(&missing));
    FNPath notAModule = bundlePath(kBundle);
    EXPECT_FALSE(module->isEqual(&notAModule));
    EXPECT_TRUE(unnamed.isEqual(&unnamed));
    EXPECT_FALSE(unnamed.isEqual(&sameBase));
}

TEST_F(Module, ClassesAreCreatableByName)
{
    for (const char8* className : {"FModuleBase", "FModule"})
    {
        FUnknown* made = ClassFactory::instance(true)->createObject(className);
        ASSERT_NE(made, nullptr) << className;
        auto* object = castToObject<FModuleBase>(made);
        ASSERT_NE(object, nullptr) << className;
        // Both names pass the cast to FModuleBase, so the class name is what shows that the right
        // type was made.
        EXPECT_STREQ(object->isA(), className);
        EXPECT_TRUE(object->isTypeOf("CmObject", true));
        EXPECT_FALSE(object->isLoaded());
        // One release is enough, since the cast above added no reference.
        made->release();
    }
}

} // namespace
} // namespace Quelmarsh
