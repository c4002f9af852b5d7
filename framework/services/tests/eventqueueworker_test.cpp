#include "framework/services/eventqueueworker.h"
#include "framework/services/tests/eventqueuestateguard.h"

#include "core/locatorbindings.h"
#include "system/threading/eventqueue.h"
#include "system/threading/thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace Quelmarsh
{
namespace
{

using Testing::EventQueueStateGuard;

class TestThreadWorker : public Model::QueueWorkerAdapter
{
public:
    bool canRunNow() override { return Threading::isCurrentThread(owner); }
    const Threading::ThreadId owner = Threading::currentThreadId();
};

TEST(EventQueueWorker, InstallingMakesTheEventQueueReal)
{
    EventQueueStateGuard restore;
    Core::ProviderSlot<Model::IEventQueue>::provider.store(nullptr);
    getGlobalJobQueue().setWorker(nullptr);
    Model::IEventQueue& before = Core::getComponent<Model::IEventQueue>();
    EXPECT_NE(dynamic_cast<Model::NoEventQueue*>(&before), nullptr);

    TestThreadWorker worker;
    installEventQueueWorker(&worker);
    EXPECT_EQ(getGlobalJobQueue().worker(), &worker);
    EXPECT_EQ(&getGlobalJobQueue(), &Threading::EventQueue::jobQueue());
    Model::IEventQueue& after = Core::getComponent<Model::IEventQueue>();
    EXPECT_NE(dynamic_cast<Threading::EventQueue*>(&after), nullptr);
    EXPECT_TRUE(after.isEventThread());

    bool ran = false;
    after.post([&ran] { ran = true; });
    getGlobalJobQueue().processAll();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace Quelmarsh
