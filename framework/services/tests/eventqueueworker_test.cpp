/*
 * Checks how the process-wide job queue gets its worker and how the event queue component is
 * reached, either through the provider slot or through a component registry. Installing a worker
 * sets it on the shared queue and puts a provider into the slot, after which lookups give a real
 * event queue instead of the placeholder. Registration instead stores one queue under an exact
 * name. Slot, worker and queued jobs are global, so tests that change them hold a guard that puts
 * them back.
 */
#include "framework/services/eventqueueworker.h"
#include "framework/services/tests/eventqueuestateguard.h"

#include "core/locatorbindings.h"
#include "system/threading/eventqueue.h"
#include "system/threading/thread.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <map>
#include <string>
#include <thread>

namespace Quelmarsh
{
namespace
{

using Testing::EventQueueStateGuard;

// Reports that it can run on the thread that constructed it, which makes the test's own thread the
// event thread.
class TestThreadWorker : public Model::QueueWorkerAdapter
{
public:
    bool canRunNow() override { return Threading::isCurrentThread(owner); }
    const Threading::ThreadId owner = Threading::currentThreadId();
};

TEST(EventQueueWorker, InstallingMakesTheEventQueueReal)
{
    EventQueueStateGuard restore;
    // An earlier test may have filled the slot. Emptying it shows the fallback, a NoEventQueue
    // that lookups give while no provider is set.
    Core::ProviderSlot<Model::IEventQueue>::provider.store(nullptr);
    getGlobalJobQueue().setWorker(nullptr);
    Model::IEventQueue& before = Core::getComponent<Model::IEventQueue>();
    EXPECT_NE(dynamic_cast<Model::NoEventQueue*>(&before), nullptr);

    TestThreadWorker worker;
    installEventQueueWorker(&worker);
    EXPECT_EQ(getGlobalJobQueue().worker(), &worker);
    // Both accessors must lead to the same object, or jobs posted through one would never be
    // processed through the other.
    EXPECT_EQ(&getGlobalJobQueue(), &Threading::EventQueue::jobQueue());
    Model::IEventQueue& after = Core::getComponent<Model::IEventQueue>();
    EXPECT_NE(dynamic_cast<Threading::EventQueue*>(&after), nullptr);
    EXPECT_TRUE(after.isEventThread());

    bool ran = false;
    after.post([&ran] { ran = true; });
    // The posted job waits in the queue; this call runs it on the test's thread.
    getGlobalJobQueue().processAll();
    EXPECT_TRUE(ran);
}

TEST(EventQueueWorker, InstallingAgainKeepsTheProviderAndStartsAFreshQueue)
{
    EventQueueStateGuard restore;
    TestThreadWorker worker;
    installEventQueueWorker(&worker);
    Core::ITProvider<Model::IEventQueue>* provider = Core::ProviderSlot<Model::IEventQueue>::provider.load();
    // The result is dropped on purpose: the lookup puts the first queue in use before the second
    // installation has to replace it.
    Core::getComponent<Model::IEventQueue>();

    TestThreadWorker second;
    installEventQueueWorker(&second);
    EXPECT_EQ(Core::ProviderSlot<Model::IEventQueue>::provider.load(), provider);
    EXPECT_EQ(getGlobalJobQueue().worker(), &second);
    Model::IEventQueue& fresh = Core::getComponent<Model::IEventQueue>();
    EXPECT_NE(dynamic_cast<Threading::EventQueue*>(&fresh), nullptr);
    // Without another installation, a second lookup must give the same object and not build a new
    // one each time.
    EXPECT_EQ(&Core::getComponent<Model::IEventQueue>(), &fresh) << "kept until the next installation";
}

TEST(EventQueueWorker, ClearingDropsQueuedJobsUnrun)
{
    EventQueueStateGuard restore;
    bool ran = false;
    getGlobalJobQueue().post([&ran] { ran = true; });
    clearGlobalJobQueue();
    // Processing after the clear proves that the job was dropped and not just delayed.
    getGlobalJobQueue().processAll();
    EXPECT_FALSE(ran);
}

// A registry that answers a lookup with the entry whose name matches regardless of
// case, as a lenient registry might; it owns what it takes.
class NearMatchRegistry : public Core::IComponentRegistry
{
public:
    ~NearMatchRegistry()
    {
        // Each entry is freed by the deleter that was handed in with it, since the component
        // itself is stored as a plain void pointer.
        for (auto& [name, entry] : entries)
            entry.second(entry.first);
    }
    Core::RegisteredComponent find(const Core::String& name) override
    {
        for (auto& [stored, entry] : entries)
            if (strcasecmp(stored.c_str(), name.c_str()) == 0) return {stored.c_str(), entry.first};
        return {};
    }
    Core::RegisteredComponent findAndWatch(const Core::String& name, Core::ComponentListener) override
    {
        // The listener is ignored; this registry never reports changes.
        return find(name);
    }
    bool add(const Core::String& name, void* component, Deleter deleter) override
    {
        // Counts attempts, even those refused because the name is taken; emplace then leaves the
        // old entry alone and gives false.
        ++adds;
        return entries.emplace(name, std::make_pair(component, deleter)).second;
    }

    std::map<std::string, std::pair<void*, Deleter>> entries;
    int adds = 0;
};

TEST(RegisteredEventQueue, RegistersOneQueueUnderTheExactName)
{
    EventQueueStateGuard restore;
    NearMatchRegistry registry;
    EXPECT_EQ(findRegisteredEventQueue(registry), nullptr);

    TestThreadWorker worker;
    registerEventQueue(registry, &worker);
    EXPECT_EQ(getGlobalJobQueue().worker(), &worker);
    ASSERT_EQ(registry.entries.count("Model::IEventQueue"), 1u);
    Model::IEventQueue* registered = findRegisteredEventQueue(registry);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered, registry.entries["Model::IEventQueue"].first);
    EXPECT_NE(dynamic_cast<Threading::EventQueue*>(registered), nullptr);

    registerEventQueue(registry);
    // The count stays at 1 because the second call found the entry and didn't even try to add
    // another.
    EXPECT_EQ(registry.adds, 1) << "an existing entry is kept";
    EXPECT_EQ(findRegisteredEventQueue(registry), registered);
}

TEST(RegisteredEventQueue, ANearMissNameCountsAsAbsent)
{
    NearMatchRegistry registry;
    int other = 0;
    // The component is a local int, so its deleter does nothing. The name differs from the real
    // one only in case, which this registry's lookup accepts.
    registry.entries.emplace("model::ieventqueue", std::make_pair(&other, [](void*) {}));
    EXPECT_EQ(findRegisteredEventQueue(registry), nullptr);
    registerEventQueue(registry);
    // The real name was added beside the lower-case one; the map itself tells the two apart.
    EXPECT_EQ(registry.entries.count("Model::IEventQueue"), 1u);
}

} // namespace
} // namespace Quelmarsh
