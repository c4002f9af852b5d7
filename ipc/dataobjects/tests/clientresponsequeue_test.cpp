/*
 * Exercises a queue of sender and handler pairs that lets one request at a time onto the wire. A
 * push onto an idle, enabled queue sends at once; after that, each answer arriving on the client's
 * receive loop runs the handler of the oldest entry and starts the next sender. The tests watch
 * both ends, the peer's list of requests and the recorded handler calls. Holding the peer's
 * answers freezes the line at a known point, so order and size can be checked without racing the
 * loop thread.
 */
#include "ipc/dataobjects/clientresponsequeue.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/tests/client_testsupport.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;
using Pairs = std::vector<Calls::Pair>;
using Texts = std::vector<std::string>;

// A peer, a client with a receive loop connected to it and a queue over the client. The
// client goes first, so that no answer reaches a queue already gone.
struct QueueWorld
{
    QueueWorld()
        : peer(folder.address("q")), client(Client::open(clientConfig(folder.address("q")))), queue(*client)
    {
    }
    // Left to themselves the members would go in reverse order, the queue before the client, while
    // the receive loop could still be delivering an answer.
    ~QueueWorld() { client.reset(); }

    // Sends a text through the client.
    Handler sender(const char* text)
    {
        // Both pointers are captured as they are, so the client and the characters must outlive
        // the queued entry; the tests pass string literals.
        return [target = client.get(), text](Core::AnyObject&, Core::AnyObject&)
        { return target->send(str(text)); };
    }

    // Members are initialised in this order: the folder supplies the address for both ends, and
    // the queue needs the finished client.
    SocketFolder folder;
    TestPeer peer;
    std::unique_ptr<Client> client;
    ClientResponseQueue queue;
};

// Fails without touching the client, so the peer gets no request from it.
Result failingSender(Core::AnyObject&, Core::AnyObject&)
{
    return Result::kFailed;
}

// A handler that notes whether it ran; `alive` tells whether it still exists.
Handler trackedHandler(std::shared_ptr<std::atomic<bool>>& ran, std::weak_ptr<std::atomic<bool>>& alive)
{
    // The handler shares ownership of the flag. Once the test resets its own pointer, `alive`
    // expires exactly when the last copy of the handler is destroyed.
    ran = std::make_shared<std::atomic<bool>>(false);
    alive = ran;
    return [ran](Core::AnyObject&, Core::AnyObject&)
    {
        *ran = true;
        return Result::kHandled;
    };
}

TEST(ClientResponseQueue, SendsOneRequestAtATimeAndRunsTheHandlersInPushOrder)
{
    QueueWorld world;
    EXPECT_FALSE(world.queue.join(0));
    world.peer.hold();
    Calls calls;
    EXPECT_EQ(world.queue.push(world.sender("one"), calls.handler()), Result::kHandled);
    EXPECT_EQ(world.queue.push(world.sender("two"), calls.handler()), Result::kHandled);
    EXPECT_EQ(world.queue.push(world.sender("three"), {}), Result::kHandled); // its answer is dropped
    EXPECT_EQ(world.queue.push(world.sender("four"), calls.handler()), Result::kHandled);
    // The request already on the wire still counts: "one" was sent but its answer is held, so all
    // four entries remain.
    EXPECT_EQ(world.queue.size(), 4u);

    const std::vector<Texts> onTheWire = {
        {"one"}, {"one", "two"}, {"one", "two", "three"}, {"one", "two", "three", "four"}};
    for (const Texts& expected : onTheWire)
    {
        // A release clears the held answers under the peer's mutex, so this wait can only end with
        // the next request, not with the previous one.
        ASSERT_TRUE(world.peer.waitForHeld());
        EXPECT_EQ(world.peer.received(), expected);
        world.peer.release();
    }
    ASSERT_TRUE(calls.waitFor(3));
    EXPECT_EQ(calls.list(), (Pairs{{"one", "one"}, {"two", "two"}, {"four", "four"}}));
    // The handler records its call on the loop thread while the queue may still be finishing the
    // entry, so the size is polled.
    EXPECT_TRUE(eventually([&] { return world.queue.size() == 0; }));
}

TEST(ClientResponseQueue, APushFromAHandlerOntoTheEmptiedQueueIsSentOnce)
{
    QueueWorld world;
    Calls inner;
    std::atomic<int> outer{0};
    world.queue.push(world.sender("one"),
                     [&](Core::AnyObject&, Core::AnyObject&)
                     {
                         ++outer;
                         // This push runs on the loop thread while the answer to "one" is being
                         // handled. Both the push and the step to the next entry could send "two";
                         // the peer's list shows that it went out once.
                         world.queue.push(world.sender("two"), inner.handler());
                         return Result::kHandled;
                     });
    ASSERT_TRUE(inner.waitFor(1));
    EXPECT_EQ(inner.list(), (Pairs{{"two", "two"}}));
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(world.peer.received(), (Texts{"one", "two"}));
    EXPECT_TRUE(eventually([&] { return world.queue.size() == 0; }));
}

TEST(ClientResponseQueue, AHandlerAnsweringFailedStopsTheLineAndWakesJoin)
{
    QueueWorld world;
    world.peer.hold();
    Calls calls;
    world.queue.push(world.sender("one"), calls.handler({Result::kFailed}));
    world.queue.push(world.sender("two"), calls.handler());
    world.queue.push(world.sender("three"), calls.handler());
    ASSERT_TRUE(world.peer.waitForHeld());

    std::future<bool> waiter =
        std::async(std::launch::async, [&] { return world.queue.join(Threading::kWaitForever); });
    // Join must be blocked before the answer is released, or the line could stop before there is a
    // waiter to wake.
    ASSERT_TRUE(eventually([&] { return world.queue.context()->monitor().waitingCount() == 1; }));
    world.peer.release();
    ASSERT_EQ(waiter.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(waiter.get());

    EXPECT_EQ(calls.list(), (Pairs{{"one", "one"}}));
    EXPECT_EQ(world.peer.received(), Texts{"one"});
    // The failed entry is gone, but "two" and "three" stay queued and unsent: three pushed, one
    // removed.
    EXPECT_EQ(world.queue.size(), 2u);
}

TEST(ClientResponseQueue, ASenderFailingInPushIsDroppedAndTheNextPushSendsAtOnce)
{
    QueueWorld world;
    std::shared_ptr<std::atomic<bool>> ran;
    std::weak_ptr<std::atomic<bool>> alive;
    EXPECT_EQ(world.queue.push(failingSender, trackedHandler(ran, alive)), Result::kFailed);
    EXPECT_EQ(world.queue.size(), 0u);
    EXPECT_FALSE(*ran);
    ran.reset();
    EXPECT_TRUE(alive.expired()); // the handler was destroyed without being called

    Calls calls;
    // The failed push must not leave the queue believing that a request is under way, or this one
    // would wait for an answer that never comes.
    EXPECT_EQ(world.queue.push(world.sender("next"), calls.handler()), Result::kHandled);
    ASSERT_TRUE(calls.waitFor(1));
    EXPECT_EQ(calls.list(), (Pairs{{"next", "next"}}));
    EXPECT_EQ(world.peer.received(), Texts{"next"});
}

TEST(ClientResponseQueue, ASenderFailingAfterAnAnswerCostsOnlyItsOwnEntry)
{
    QueueWorld world;
    world.peer.hold();
    Calls calls;
    std::shared_ptr<std::atomic<bool>> ran;
    std::weak_ptr<std::atomic<bool>> alive;
    world.queue.push(world.sender("one"), calls.handler());
    // This sender does not run inside push, because "one" is still unanswered; it fails later, on
    // the loop thread.
    world.queue.push(failingSender, trackedHandler(ran, alive));
    world.queue.push(world.sender("three"), calls.handler());

    ASSERT_TRUE(world.peer.waitForHeld());
    world.peer.release();
    // The answer to "one" has to carry the line past the failing sender to "three", since no other
    // answer is due that could restart it.
    ASSERT_TRUE(world.peer.waitForHeld());
    EXPECT_EQ(world.peer.received(), (Texts{"one", "three"}));
    EXPECT_FALSE(*ran);
    ran.reset();
    // The loop thread lets the dropped entry go once it is out of the queue's lock, which
    // may be just after "three" went out.
    EXPECT_TRUE(eventually([&] { return alive.expired(); }));
    world.peer.release();
    ASSERT_TRUE(calls.waitFor(2));
    EXPECT_EQ(calls.list(), (Pairs{{"one", "one"}, {"three", "three"}}));
}

TEST(ClientResponseQueue, WhenDisabledPushOnlyAppendsAndSendNowStartsTheLine)
{
    QueueWorld world;
    world.queue.setEnabled(false);
    Core::AnyObject first;
    Core::AnyObject second;
    EXPECT_EQ(world.queue.sendNow(first, second), Result::kFailed); // nothing to send

    Calls calls;
    EXPECT_EQ(world.queue.push(world.sender("one"), calls.handler()), Result::kHandled);
    EXPECT_EQ(world.queue.push(world.sender("two"), calls.handler()), Result::kHandled);
    EXPECT_EQ(world.queue.size(), 2u);
    EXPECT_TRUE(world.peer.received().empty());

    // Only the head is sent here. Disabling holds back the send in push, not the step that follows
    // an answer.
    EXPECT_EQ(world.queue.sendNow(first, second), Result::kHandled);
    ASSERT_TRUE(calls.waitFor(2)); // the answer to "one" sends "two"
    EXPECT_EQ(calls.list(), (Pairs{{"one", "one"}, {"two", "two"}}));
}

TEST(ClientResponseQueue, ABulkAnswerReachesTheHeadHandlerWhole)
{
    QueueWorld world;
    Calls calls;
    world.queue.push(
        [&](Core::AnyObject&, Core::AnyObject&)
        {
            Bulk bulk;
            bulk.items.push_back(str("a"));
            bulk.items.push_back(str("b"));
            return world.client->send(makeBulk(std::move(bulk)));
        },
        calls.handler());
    ASSERT_TRUE(calls.waitFor(1));
    // The peer echoes the bulk, and the handler runs once with the bulk itself instead of once for
    // "a" and once for "b".
    EXPECT_EQ(calls.list(), (Pairs{{"DTOIPC::Bulk", "DTOIPC::Bulk"}}));
}

TEST(ClientResponseQueue, OverAClientWithoutContextItHasNoneAndDoesNothing)
{
    Client client;
    ClientResponseQueue queue(client);
    EXPECT_FALSE(queue.hasContext());
    EXPECT_EQ(queue.push(failingSender, {}), Result::kFailed);
    EXPECT_EQ(queue.size(), 0u);
    // Even an unlimited wait returns at once, as there is no context to wait on.
    EXPECT_FALSE(queue.join(Threading::kWaitForever));
    Core::AnyObject first;
    Core::AnyObject second;
    EXPECT_EQ(queue.sendNow(first, second), Result::kFailed);
}

} // namespace
} // namespace Quelmarsh::DTOIPC
