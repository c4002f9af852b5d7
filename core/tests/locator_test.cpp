/*
 * Checks how a component is found for an interface and how the process-wide application record is
 * set. A request goes through the provider slot of its interface; for the dialog, the built-in
 * provider asks the registry of the component host by name, keeps the answer until the registry
 * reports a change, and falls back to a do-nothing object when nothing fits. Passing true to
 * getComponent starts over with the built-in provider. Host, slots and caches are shared by the
 * whole process, so a guard restores them after a locator test, while the application record is
 * tested in child processes.
 */
#include "core/applicationinfo.h"
#include "core/locatorbindings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace Quelmarsh::Core
{
namespace
{

// Puts back what a test changed: the component host, the slot of I and the
// built-in provider's cache.
template <class I>
class LocatorStateGuard
{
public:
    ~LocatorStateGuard()
    {
        // The guard is declared first in a test and so destroyed last, after any test host on the
        // stack. The saved host must be back before the lookup below, which would otherwise ask a
        // host that no longer exists.
        setComponentHost(savedHost);
        if constexpr (LookedUpByName<I>)
            getComponent<I>(true); // the built-in provider forgets test components
        // Has to come last: the reset above puts the built-in provider into the slot and would
        // overwrite the restored one.
        ProviderSlot<I>::provider.store(savedProvider);
    }

private:
    // Both values are read when the guard is constructed, so it must be created before the test
    // changes the host or the slot.
    IComponentHost* savedHost = componentHost();
    ITProvider<I>* savedProvider = ProviderSlot<I>::provider.load();
};

class TestDialog final : public Alert::IDialog
{
public:
    Alert::Result show(const Alert::Description&) override
    {
        Alert::Result result;
        // Differs from the -1 that the do-nothing dialog answers.
        result.button = 1;
        return result;
    }
};

// A registry holding one component under a name of the test's choosing.
class TestHost : public IComponentHost, public IComponentRegistry
{
public:
    IComponentRegistry& componentRegistry() override { return *this; }

    RegisteredComponent find(const String& name) override
    {
        ++finds;
        lastName = name;
        // Answers with the registered name whatever name was asked for, so comparing the two is
        // left to the caller. The name pointer holds only until registeredName changes.
        return {registeredName.c_str(), component};
    }

    RegisteredComponent findAndWatch(const String& name, ComponentListener newListener) override
    {
        // Only the latest listener is kept; an earlier one is no longer told about changes.
        listener = newListener;
        return find(name);
    }

    bool add(const String&, void*, Deleter) override { return false; }

    // Swaps the component and reports it to the stored listener at once, so a findAndWatch must
    // have come first.
    void change(void* newComponent)
    {
        component = newComponent;
        listener.function(listener.context, newComponent);
    }

    String registeredName = "Alert::IDialog";
    void* component = nullptr;
    int finds = 0;
    String lastName;
    ComponentListener listener;
};

TEST(Locator, WithoutHostTheAlertDialogIsTheDoNothingDialog)
{
    LocatorStateGuard<Alert::IDialog> restore;
    setComponentHost(nullptr);
    Alert::IDialog& first = getComponent<Alert::IDialog>(true);
    EXPECT_NE(dynamic_cast<Model::NoAlertDialog*>(&first), nullptr);
    EXPECT_EQ(&getComponent<Alert::IDialog>(), &first);
    EXPECT_EQ(first.show({}).button, -1);
}

TEST(Locator, LooksUpOnceAndFollowsRegistryChanges)
{
    LocatorStateGuard<Alert::IDialog> restore;
    TestDialog registered;
    TestHost host;
    // The type is lost in the void pointer, so the object is first converted to the interface
    // under which it is requested.
    host.component = static_cast<Alert::IDialog*>(&registered);
    setComponentHost(&host);

    // Passing true drops whatever earlier tests left in the cache, so that this request has to
    // reach the host.
    EXPECT_EQ(&getComponent<Alert::IDialog>(true), &registered);
    EXPECT_EQ(host.lastName, "Alert::IDialog");
    EXPECT_EQ(&getComponent<Alert::IDialog>(), &registered);
    EXPECT_EQ(host.finds, 1) << "the second request must come from the cache";

    // The registry drops the component: the next request looks up again.
    host.change(nullptr);
    Alert::IDialog& afterDrop = getComponent<Alert::IDialog>();
    EXPECT_EQ(host.finds, 2);
    // The registered name still matches here, but a null component leads to the fallback as well.
    EXPECT_NE(dynamic_cast<Model::NoAlertDialog*>(&afterDrop), nullptr);
}

TEST(Locator, AComponentUnderAnotherNameGivesTheFallback)
{
    LocatorStateGuard<Alert::IDialog> restore;
    TestDialog registered;
    TestHost host;
    host.component = static_cast<Alert::IDialog*>(&registered);
    setComponentHost(&host);
    // The names differ in case, by a missing last letter and by a trailing space, so only an exact
    // match of the whole name may count.
    for (const char* name : {"alert::IDialog", "Alert::IDialo", "Alert::IDialog "})
    {
        host.registeredName = name;
        // Starts over for each name; a plain request might be answered from the round before.
        Alert::IDialog& answer = getComponent<Alert::IDialog>(true);
        EXPECT_NE(dynamic_cast<Model::NoAlertDialog*>(&answer), nullptr) << name;
    }
}

TEST(Locator, ResetPutsTheBuiltInProviderBackOverAStoredOne)
{
    LocatorStateGuard<Alert::IDialog> restore;
    setComponentHost(nullptr);
    // Static because the slot holds the address of the provider, not a copy of it.
    static DefaultProvider<Alert::IDialog, TestDialog> programProvider;
    setProvider(programProvider);
    EXPECT_NE(dynamic_cast<TestDialog*>(&getComponent<Alert::IDialog>()), nullptr);

    Alert::IDialog& afterReset = getComponent<Alert::IDialog>(true);
    EXPECT_NE(dynamic_cast<Model::NoAlertDialog*>(&afterReset), nullptr);
    // The reset replaces the provider in the slot; it does not merely empty a cache.
    EXPECT_NE(ProviderSlot<Alert::IDialog>::provider.load(), &programProvider);
    EXPECT_EQ(&getComponent<Alert::IDialog>(), &afterReset);
}

TEST(Locator, OtherInterfacesFallBackToTheirDoNothingObjects)
{
    LocatorStateGuard<Model::IEventQueue> restoreQueue;
    // Both guards are made before the host is changed, so both save the same host and their order
    // of destruction does not matter.
    LocatorStateGuard<Resource::IManager> restoreResources;
    setComponentHost(nullptr);

    Model::IEventQueue& queue = getComponent<Model::IEventQueue>(true);
    EXPECT_NE(dynamic_cast<Model::NoEventQueue*>(&queue), nullptr);
    bool ran = false;
    Model::Job job = [&ran] { ran = true; };
    // std::move by itself moves nothing; the job would become empty only if the queue took it
    // over.
    queue.post(std::move(job));
    EXPECT_TRUE(job) << "a queue that keeps nothing leaves the job with the caller";
    // The false answer tells the caller that the job was not run.
    EXPECT_FALSE(queue.send([&ran] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(queue.isEventThread());

    const Resource::Found found = getComponent<Resource::IManager>(true).getResource("translation.xml", 0);
    EXPECT_EQ(found.resource, nullptr);
    EXPECT_FALSE(found.owner);

    EXPECT_TRUE(Model::NoQueueWorker::instance().canRunNow());
    EXPECT_EQ(&Model::NoQueueWorker::instance(), &Model::NoQueueWorker::instance());
}

// Counts constructions and destructions in static members, so the numbers can be read after the
// instance itself is gone.
struct CountedCommandLine : Model::NoCommandLine
{
    CountedCommandLine() { ++made; }
    ~CountedCommandLine() override { ++destroyed; }
    static inline int made = 0;
    static inline int destroyed = 0;
};

TEST(Locator, CommandLineWithoutStoredProviderIsEmpty)
{
    LocatorStateGuard<Model::ICommandLine> restore;
    // An empty slot must not make the request fail: it is still answered, with a command line that
    // has no arguments.
    ProviderSlot<Model::ICommandLine>::provider.store(nullptr);
    const Model::ICommandLine& commandLine = getComponent<Model::ICommandLine>();
    EXPECT_EQ(commandLine.count(), 0);
    EXPECT_EQ(commandLine.begin(), commandLine.end());
    EXPECT_EQ(commandLine.find("-v"), commandLine.end());
}

TEST(Locator, StoringADefaultProviderStartsWithAFreshInstance)
{
    LocatorStateGuard<Model::ICommandLine> restore;
    static DefaultProvider<Model::ICommandLine, CountedCommandLine> provider;
    // The provider and the counts outlive the test: start from no instance and zero counts.
    provider.reset();
    CountedCommandLine::made = 0;
    CountedCommandLine::destroyed = 0;
    setProvider(provider);
    Model::ICommandLine* first = &getComponent<Model::ICommandLine>();
    EXPECT_EQ(&getComponent<Model::ICommandLine>(), first);
    EXPECT_EQ(CountedCommandLine::made, 1);

    // Storing the same provider again destroys its instance, so first must not be used from here
    // on. The request that follows brings the number made to 2.
    setProvider(provider);
    EXPECT_EQ(CountedCommandLine::destroyed, 1);
    getComponent<Model::ICommandLine>();
    EXPECT_EQ(CountedCommandLine::made, 2);
}

// The record is process-wide and can be set only once, so each case runs in a
// child process of its own.
void expectRecord(const char* product, const char* version, const char* build, const char* vendor)
{
    const ApplicationInfo& info = ApplicationInfo::get();
    if (info.productName != product || info.version != version || info.build != build ||
        info.vendor != vendor)
    {
        std::cerr << "record is " << info.productName << '/' << info.version << '/' << info.build << '/'
                  << info.vendor << '\n';
        // A failed expectation in the child process would not reach the parent, so a mismatch is
        // passed on as exit code 1, which fails the ExitedWithCode(0) check.
        std::exit(1);
    }
}

TEST(ApplicationInfoDeathTest, StartsWithDefaults)
{
    // The statement has to end the process itself; if it ran to its end, the death test would
    // fail.
    EXPECT_EXIT(
        {
            expectRecord("Uninitialized", "Uninitialized", "", "Quelmarsh");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ApplicationInfoDeathTest, FirstSetWins)
{
    EXPECT_EXIT(
        {
            ApplicationInfo::set("Zentrome", "0.1", "1", "Quelmarsh");
            ApplicationInfo::set("Other", "9", "9", "Else");
            expectRecord("Zentrome", "0.1", "1", "Quelmarsh");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ApplicationInfoDeathTest, SettingUninitializedLeavesTheRecordOpen)
{
    // The record stays open as long as its product name is "Uninitialized", even though the other
    // three values were stored. The second set can therefore still replace all four.
    EXPECT_EXIT(
        {
            ApplicationInfo::set("Uninitialized", "2", "3", "V");
            expectRecord("Uninitialized", "2", "3", "V");
            ApplicationInfo::set("Zentrome", "0.1", "1", "Quelmarsh");
            expectRecord("Zentrome", "0.1", "1", "Quelmarsh");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ApplicationInfoDeathTest, ANameDifferingOnlyInCaseCountsAsSet)
{
    // The name is compared exactly, so the lower-case spelling closes the record and the second
    // set is ignored.
    EXPECT_EXIT(
        {
            ApplicationInfo::set("uninitialized", "1", "", "V");
            ApplicationInfo::set("Zentrome", "0.1", "1", "Quelmarsh");
            expectRecord("uninitialized", "1", "", "V");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh::Core
