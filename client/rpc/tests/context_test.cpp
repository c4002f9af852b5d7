/*
 * Checks how a context makes, runs and releases its two queues, and how it tells its listeners
 * about events. The plain tests run without a global dispatcher, while those on the
 * RpcContextQueues fixture have one for their whole length. Queues are looked up in the dispatcher
 * itself and not through the context, so the checks show what is registered there.
 */
#include "client/rpc/context.h"

#include "client/rpc/senderendpoint.h"
#include "client/rpc/tests/rpc_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::RPC
{
namespace
{

using namespace Testing;

// The dispatcher's queue of the handle, or null once it was released.
std::shared_ptr<Dispatcher::Detail::Queue> dispatcherQueue(const Dispatcher::Queue& queue)
{
    return queue.dispatcher().master().band(Context::kQueueBand).findQueue(queue.handle()->queueId);
}

TEST(RpcContext, QueuesThatWereNeverMadeNeedNoDispatcher)
{
    auto context = owned(new Context());
    // Waiting on a queue that was never made has to return at once and must not try to make it,
    // since making one throws here.
    context->waitOnQueue(Context::kSender);
    context->waitOnQueue(Context::kReceiver);
    EXPECT_EQ(nullptr, context->createSenderEndpoint());
    EXPECT_THROW(context->senderQueue(), std::runtime_error);
}

using RpcContextQueues = WithDispatcher;

TEST_F(RpcContextQueues, EachQueueIsMadeOnceSerialInBandOne)
{
    auto context = owned(new Context());
    auto sender = context->senderQueue();
    EXPECT_EQ(sender, context->senderQueue());
    auto made = dispatcherQueue(*sender);
    ASSERT_TRUE(made);
    EXPECT_EQ("RPC Sender Queue", made->name());
    EXPECT_FALSE(made->isConcurrent());
    EXPECT_EQ("RPC Receiver Queue", dispatcherQueue(*context->receiverQueue())->name());
}

TEST_F(RpcContextQueues, WorkRunsInOrderAndWaitingWaitsForIt)
{
    auto context = owned(new Context());
    std::vector<int> ran; // touched on the serial queue, read after the wait
    // The vector has no lock of its own, so this relies on the queue being serial: run i appends
    // i, and a reordering would show as ran[i] differing from i.
    for (int i = 0; i < 50; ++i)
        context->runOnQueue(Context::kReceiver, [&ran, i] { ran.push_back(i); });
    context->waitOnQueue(Context::kReceiver);
    ASSERT_EQ(50u, ran.size());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(i, ran[i]);
}

TEST_F(RpcContextQueues, QueuesLiveUntilTheEndpointHoldingThemGoes)
{
    auto context = owned(new Context());
    auto endpoint = context->createSenderEndpoint();
    ASSERT_NE(nullptr, endpoint);
    // The handles are copied and the dispatcher is held separately, because the lookups go on
    // after the context and the endpoint are gone.
    const Dispatcher::QueueHandle sender = *context->senderQueue()->handle();
    const Dispatcher::QueueHandle receiver = *context->receiverQueue()->handle();
    auto dispatcher = Dispatcher::globalDispatcher();
    auto find = [&](const Dispatcher::QueueHandle& handle)
    { return dispatcher->master().band(Context::kQueueBand).findQueue(handle.queueId); };

    context = nullptr;
    // The pointer each lookup returns is a temporary, so the check itself does not keep a queue
    // alive for the next one.
    EXPECT_TRUE(find(sender));
    EXPECT_TRUE(find(receiver));
    endpoint.reset();
    EXPECT_FALSE(find(sender));
    EXPECT_FALSE(find(receiver));
}

// Notes the events it gets; may remove itself while being told.
class EventListener final : public IContextListener
{
public:
    explicit EventListener(Context* removeFrom = nullptr) : removeFrom(removeFrom) {}
    void onContextEvent(const ContextEvent& event) override
    {
        events.push_back(event);
        // Removal happens in the middle of the notification, so the context has to cope with its
        // listener list shrinking while it goes through it.
        if (removeFrom) removeFrom->removeListener(this);
    }
    std::vector<ContextEvent> events;

private:
    Context* removeFrom;
};

TEST(RpcContext, ListenersHearEventsAndMayLeaveWhileHearing)
{
    auto context = owned(new Context());
    EventListener once(context.get());
    EventListener always;
    EXPECT_TRUE(context->addListener(&once));
    EXPECT_FALSE(context->addListener(&once));
    context->addListener(&always);

    context->notifyListeners(kShutdownEvent, 4, "t", "p");
    context->notifyListeners(kPublishEvent, 5, "u", "q");
    // once left while hearing the first event, so it holds 1 event where always holds 2.
    ASSERT_EQ(1u, once.events.size());
    EXPECT_EQ(kShutdownEvent, once.events[0].kind);
    EXPECT_EQ(4, once.events[0].number);
    EXPECT_EQ("t", once.events[0].topic);
    EXPECT_EQ("p", once.events[0].payload);
    ASSERT_EQ(2u, always.events.size());
    EXPECT_EQ("q", always.events[1].payload);
}

} // namespace
} // namespace Quelmarsh::RPC
