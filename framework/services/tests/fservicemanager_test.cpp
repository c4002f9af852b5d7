/*
 * Drives FServiceManager against a registry that belongs to the test, with service classes whose
 * behavior is set by a Script. The registry hands each Script to makeService as user data, and the
 * instance made from it writes its initialize and terminate calls to the shared journal. A
 * listener can write to the same journal, so one comparison covers both what the services did and
 * what was reported about them. The tests cover starting and stopping in bulk and singly, the
 * context given to each category, and the availability flags that a failed start leaves behind.
 */
#include "framework/services/fservicemanager.h"

#include "framework/services/fcomponentregistry.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/standardplugincontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using ServiceEvents = std::vector<std::string>;

// How one service class behaves, and where its instances write what happened.
struct Script
{
    std::string name;
    ServiceEvents* journal = nullptr;
    // Read at each call, so a test can change a result between two calls to make the same service
    // refuse first and agree later.
    tresult initializeResult = kResultOk;
    tresult terminateResult = kResultOk;
    FUnknown* context = nullptr; // what the last initialize received
};

class ScriptedService final : public FObject, public IPluginBase
{
public:
    explicit ScriptedService(Script& script) : script(script) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == IPluginBase::iid)
        {
            addRef();
            *object = static_cast<IPluginBase*>(this);
            return kResultOk;
        }
        return FObject::queryInterface(interfaceId, object);
    }
    // Both bases bring reference counting with them; forwarding to FObject keeps a single count
    // whichever pointer the caller holds.
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    tresult initialize(FUnknown* context) override
    {
        // Only stored, without a reference or a call, because some tests pass an address that is
        // not an object at all.
        script.context = context;
        script.journal->push_back(script.name + " initialize");
        return script.initializeResult;
    }
    tresult terminate() override
    {
        script.journal->push_back(script.name + " terminate");
        return script.terminateResult;
    }

private:
    Script& script;
};

FUnknown* makeService(void* userData, FUnknown*)
{
    // The cast names one of the two bases that lead to FUnknown; a direct conversion would be
    // ambiguous.
    return static_cast<IDependent*>(new ScriptedService(*static_cast<Script*>(userData)));
}

// Makes an object that does not answer IPluginBase, so the manager gets an instance it cannot
// initialize.
FUnknown* makePlainObject(void*, FUnknown*)
{
    return static_cast<IDependent*>(new FObject);
}

class ListenerJournal : public IServiceListener
{
public:
    explicit ListenerJournal(ServiceEvents& journal) : journal(journal) {}
    void serviceStarting(FComponentDescription* description, FUnknown*) override
    {
        journal.push_back("starting " + nameOf(description));
    }
    void serviceStarted(FComponentDescription* description, FUnknown*) override
    {
        journal.push_back("started " + nameOf(description));
    }
    void serviceFailed(FComponentDescription* description, int32 result, FUnknown*) override
    {
        journal.push_back("failed " + nameOf(description) + " " + std::to_string(result));
    }

private:
    static std::string nameOf(FComponentDescription* description) { return description->getName8(); }
    ServiceEvents& journal;
};

// Only the last word differs, so a class has the same id in every test that uses its number.
FUID idOf(int n)
{
    return FUID(0x5E871CE0, 0x00000000, 0x00000000, static_cast<uint32>(n));
}

// A registry of the test's own, with scripted service classes.
class ServiceManager : public testing::Test
{
protected:
    // Saved flags live in gDefaultPool, which outlasts the fixture, and the ids repeat from test
    // to test. Removing the groups keeps the settings of one test away from the next.
    void TearDown() override
    {
        for (const char8* category : {"Service", "Extra", "Elsewhere"})
            gDefaultPool->removeGroup(
                (std::string("Components\\Category ") + category + "\\Available").c_str());
    }

    // The number picks both the script and the class id, so it must be below 8 and used once per
    // test. The registry keeps the script's address, which stays good because the array never
    // moves.
    Script& addClass(int n, const char8* name, const char8* category)
    {
        Script& script = scripts[n];
        script.name = name;
        script.journal = &journal;
        registry.registerCompiledInClass(1, name, category, idOf(n), &makeService, &script);
        return script;
    }

    // A manager is a local of the test body and ends before these members, so services that it
    // stops in its destructor can still write to their scripts and the journal.
    FComponentRegistry registry;
    ServiceEvents journal;
    Script scripts[8];
};

TEST_F(ServiceManager, StartAllStartsTheAvailableClassesAndStopAllEndsTheLastFirst)
{
    // The address of a local serves as a context that can be recognized by comparison; nothing may
    // call through it.
    int extraContext = 0;
    FUnknown* extra = reinterpret_cast<FUnknown*>(&extraContext);
    Script& a = addClass(0, "A", "Service");
    addClass(1, "B", "Service");
    Script& c = addClass(2, "C", "Extra");
    addClass(3, "D", "Service");
    Script& e = addClass(4, "E", "Service");
    e.initializeResult = 3;
    addClass(5, "F", "Elsewhere"); // no category of the manager
    registry.registerCompiledInClass(1, "G", "Service", idOf(6), &makePlainObject, nullptr);
    // D is switched off before the start and is passed over without any journal line.
    registry.findByClassID(idOf(3))->setAvailable(false);

    FServiceManager manager(true, &registry);
    manager.addCategory("Extra", extra);
    ListenerJournal listener(journal);
    manager.addListener(&listener);

    // A, B and C count. D is unavailable, E fails, F is in a category the manager does not have,
    // and G has no IPluginBase.
    EXPECT_EQ(manager.startAll(), 3);
    // Categories are worked through one after the other, so C comes after E although it was
    // registered earlier. A service whose initialize fails is still terminated, after the failure
    // has been reported.
    EXPECT_EQ(journal, (ServiceEvents{"starting A", "A initialize", "started A", "starting B", "B initialize",
                                      "started B", "starting E", "E initialize", "failed E 3", "E terminate",
                                      "starting C", "C initialize", "started C"}));
    EXPECT_EQ(a.context, &StandardPluginContext::InterfaceContainer::instance());
    EXPECT_EQ(c.context, extra);
    EXPECT_FALSE(registry.isAvailable(idOf(4))) << "a failed service is marked unavailable";
    EXPECT_FALSE(registry.isAvailable(idOf(6))) << "so is a class without IPluginBase";
    EXPECT_TRUE(registry.isAvailable(idOf(0)));
    EXPECT_NE(manager.getService(idOf(0)), nullptr);
    EXPECT_EQ(manager.getService(idOf(4)), nullptr);

    // The flags reach the settings only when saved.
    manager.saveAvailability();
    FDefaults* saved = gDefaultPool->getDefaults("Components\\Category Service\\Available", 0, false);
    ASSERT_NE(saved, nullptr);
    char8 failedId[33];
    idOf(4).toString(failedId);
    // Starts at a value that is neither flag, so the 0 below must come from the settings.
    int32 value = -1;
    EXPECT_TRUE(saved->getInt(failedId, value));
    EXPECT_EQ(value, 0);

    journal.clear();
    // With the listener gone, the journal holds only what the services write themselves: C, B, A,
    // the reverse of their start.
    manager.removeListener(&listener);
    EXPECT_TRUE(manager.stopAll());
    EXPECT_EQ(journal, (ServiceEvents{"C terminate", "B terminate", "A terminate"}));
    EXPECT_EQ(manager.getService(idOf(0)), nullptr);
}

TEST_F(ServiceManager, StartingAndStoppingOneService)
{
    Script& a = addClass(0, "A", "Service");
    addClass(1, "B", "Elsewhere");
    FServiceManager manager(true, &registry);

    EXPECT_TRUE(manager.startService(idOf(0)));
    EXPECT_FALSE(manager.startService(idOf(0))) << "runs already";
    EXPECT_EQ(journal, ServiceEvents{"A initialize"});
    EXPECT_FALSE(manager.startService(idOf(1))) << "not of a service category";
    EXPECT_FALSE(manager.startService(idOf(7))) << "no such class";

    // A refused stop leaves the service in place, so it can be stopped again. The journal ends
    // with two terminate lines for three stop calls, because the last call finds nothing running.
    a.terminateResult = 1;
    EXPECT_FALSE(manager.stopService(idOf(0)));
    EXPECT_NE(manager.getService(idOf(0)), nullptr) << "a refusing service runs on";
    a.terminateResult = kResultOk;
    EXPECT_TRUE(manager.stopService(idOf(0)));
    EXPECT_EQ(manager.getService(idOf(0)), nullptr);
    EXPECT_FALSE(manager.stopService(idOf(0)));
    EXPECT_EQ(journal, (ServiceEvents{"A initialize", "A terminate", "A terminate"}));
}

TEST_F(ServiceManager, AListedCategoryKeepsItsContextForNull)
{
    Script& a = addClass(0, "A", "Extra");
    Script& b = addClass(1, "B", "Elsewhere");
    int first = 0, second = 0;
    FServiceManager manager(false, &registry);
    manager.addCategory("Extra", reinterpret_cast<FUnknown*>(&first));
    // Null leaves the context of a category that is already listed as it was, while a category
    // that is new, as in the next line, gets the standard container.
    manager.addCategory("Extra", nullptr);
    manager.addCategory("Elsewhere", nullptr);
    EXPECT_EQ(manager.startAll(), 2);
    EXPECT_EQ(a.context, reinterpret_cast<FUnknown*>(&first));
    EXPECT_EQ(b.context, &StandardPluginContext::InterfaceContainer::instance());

    // A context that is not null replaces the earlier one. The service sees it only at its next
    // initialize, hence the stop and the new start.
    manager.addCategory("Extra", reinterpret_cast<FUnknown*>(&second));
    manager.stopAll();
    EXPECT_TRUE(manager.startService(idOf(0)));
    EXPECT_EQ(a.context, reinterpret_cast<FUnknown*>(&second));
    // The manager's end stops what still runs.
}

TEST(ProcessServiceManager, IsMadeOnce)
{
    FServiceManager* made = createServiceManager(false);
    ASSERT_NE(made, nullptr);
    // The different argument has no effect on the instance returned: the second call answers the
    // first manager.
    EXPECT_EQ(createServiceManager(true), made);
}

} // namespace
} // namespace Quelmarsh
