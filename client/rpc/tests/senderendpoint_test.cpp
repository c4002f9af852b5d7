/*
 * Exercises the sending side of RPC against a recording endpoint that takes the place of a
 * transport. The tests send calls, look at the messages the endpoint collected, and play the
 * remote side by delivering answer bytes to its receiver. A call holds one of 128 tokens, and the
 * token's number is both its slot and the id in its messages, so the first ping of a test is
 * answered with id "0". Tests wait for a message to reach the endpoint before they answer it.
 */
#include "client/rpc/senderendpoint.h"

#include "client/rpc/context.h"
#include "client/rpc/tests/rpc_testsupport.h"
#include "system/threading/futureimpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Quelmarsh::RPC
{
namespace
{

using namespace Testing;
using Int32Promise = Threading::Detail::FuturePromiseImpl<int32>;

class SenderEndpointTest : public WithDispatcher
{
protected:
    SenderEndpointTest()
    {
        sender = context->createSenderEndpoint();
        sender->setEndpoint(&wire);
    }

    // Sends ping(text) with kind 3; the future of its answer, null when send refused.
    IPtr<Threading::IFuture<int32>> ping(Core::StringView text = "abc", ISenderHandler* handler = nullptr)
    {
        auto call = makeCall(ITestCalls::type(), "ping");
        const Core::String argument(text);
        EXPECT_TRUE(addArgument(*call->values, RTK::typeIdOf<Core::String>(), &argument));
        auto promise = owned(Int32Promise::create());
        auto future = owned(promise->getFuture());
        if (!sender->send(3, handler, std::move(call), IPtr<Threading::IAnyFuturePromise>(promise.get())))
            return nullptr;
        return future;
    }
    // Plays the remote side: builds an answer from id, result and publish text and hands it to the
    // wire's receiver on the calling thread. The id stays text so that tests can also deliver ids
    // that are no number.
    void answer(Core::StringView id, Core::StringView result = "7", Core::StringView publishText = "")
    {
        deliver(*wire.receiver, fields({id, result, publishText}));
    }

    // Declared before the sender, which is given its address: members are destroyed in reverse
    // order, so the wire outlives the sender.
    RecordingEndpoint wire;
    const IPtr<Context> context = owned(new Context());
    std::unique_ptr<SenderEndpoint> sender;
};

TEST_F(SenderEndpointTest, RequestAndAnswerBytes)
{
    auto future = ping("abc");
    ASSERT_TRUE(future);
    const auto sent = wire.waitForMessages(1);
    // Four fields, each a little-endian length and its bytes: id "0", kind "3", method "ping",
    // argument "abc".
    const unsigned char request[] = {0x01, 0x00, 0x00, 0x00, 0x30, 0x01, 0x00, 0x00, 0x00,
                                     0x33, 0x04, 0x00, 0x00, 0x00, 0x70, 0x69, 0x6E, 0x67,
                                     0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63};
    EXPECT_EQ(Core::String(reinterpret_cast<const char*>(request), sizeof request), sent[0]);

    // Id "0", result "7", and an empty publish text, which is a zero length with no bytes after
    // it.
    const unsigned char response[] = {0x01, 0x00, 0x00, 0x00, 0x30, 0x01, 0x00,
                                      0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x00};
    deliver(*wire.receiver, Core::StringView(reinterpret_cast<const char*>(response), sizeof response));
    ASSERT_TRUE(future->wait(0)); // completed on the delivering thread
    EXPECT_TRUE(future->isKept());
    EXPECT_EQ(7, future->get());
    // Completing the call has freed its slot and given its token back.
    EXPECT_TRUE(sender->getRequest(0)->isIdle());
    EXPECT_TRUE(sender->tokenPool().isFull());
}

TEST_F(SenderEndpointTest, VoidMethodAndEmptyArgumentTravel)
{
    auto call = makeCall(ITestCalls::type(), "note");
    const Core::String empty;
    addArgument(*call->values, RTK::typeIdOf<Core::String>(), &empty);
    auto promise = owned(Threading::Detail::FuturePromiseImpl<void>::create());
    auto future = owned(promise->getFuture());
    ASSERT_TRUE(sender->send(0, nullptr, std::move(call), IPtr<Threading::IAnyFuturePromise>(promise.get())));
    // An empty argument still takes a field of its own, so the receiver can tell it from a missing
    // one.
    EXPECT_EQ(fields({"0", "0", "note", ""}), wire.waitForMessages(1)[0]);
    answer("0", "");
    EXPECT_TRUE(future->wait(0));
    EXPECT_TRUE(future->isKept());
}

TEST_F(SenderEndpointTest, CompletionMayMoveToTheReceiverQueue)
{
    sender->setCompleteOnReceiverQueue(true);
    auto future = ping();
    std::thread::id completedOn;
    future->then([&completedOn](const int32&) { completedOn = std::this_thread::get_id(); });
    wire.waitForMessages(1);
    answer("0");
    // The answer is completed by another thread here; without this wait completedOn could be read
    // before the callback has set it.
    context->waitOnQueue(Context::kReceiver);
    ASSERT_TRUE(future->wait(0));
    EXPECT_EQ(7, future->get());
    EXPECT_NE(std::this_thread::get_id(), completedOn);
}

TEST_F(SenderEndpointTest, AnswersThatNameNoSentCallAreDropped)
{
    auto future = ping();
    wire.waitForMessages(1);
    // Not a number, empty, negative, one past the last slot 127, far beyond it, and a valid slot
    // with no call in it. The count stays at 127 because only the ping's own token is out.
    for (const char* id : {"x", "", "-1", "128", "200", "5"})
    {
        answer(id);
        EXPECT_EQ(127u, sender->tokenPool().availableCount()) << id;
    }
    EXPECT_FALSE(future->wait(0));
    deliver(*wire.receiver, ""); // not even an id
    answer("0");
    EXPECT_EQ(7, future->get());
    answer("0"); // a second answer finds the slot idle
    EXPECT_TRUE(sender->tokenPool().isFull());
}

TEST_F(SenderEndpointTest, AnswerCutShortStillCompletesTheCall)
{
    auto future = ping();
    wire.waitForMessages(1);
    Core::String cut = fields({"0", "42"});
    // The prefix promises 9 bytes but only 3 follow. The explicit size 7 is needed because the
    // literal contains zero bytes. Id and result were whole, so the call still gets its 42.
    cut += Core::String("\x09\x00\x00\x00pub", 7); // publish text shorter than its length
    deliver(*wire.receiver, cut);
    ASSERT_TRUE(future->wait(0));
    EXPECT_EQ(42, future->get());
}

TEST_F(SenderEndpointTest, TwoAnswersBeforeAFlushCompleteInArrivalOrder)
{
    // Answers are now read but held back until flush, so both can pile up and their order shows.
    sender->setFlushOnReceive(false);
    auto handler = owned(new RecordingHandler());
    auto first = ping("a", handler);
    auto second = ping("b", handler);
    wire.waitForMessages(2);
    answer("1", "11");
    answer("0", "10");
    EXPECT_FALSE(first->wait(0));
    EXPECT_TRUE(sender->flush());
    // Slot 1 was answered first, so its handler call comes first, although slot 0 was sent first.
    EXPECT_EQ((std::vector<uint32>{1, 0}), handler->handled());
    EXPECT_EQ(10, first->get());
    EXPECT_EQ(11, second->get());
    EXPECT_FALSE(sender->flush()); // nothing left
}

// With 128 slots the pool's threshold is 64: a caller that has to wait gets a token only when 64
// are free again. Reading an answer gives the token back, even while the completion is still held
// for a flush.
TEST_F(SenderEndpointTest, SendBeyondTheSlotsWaitsForHalfOfThemAndFlushesFirst)
{
    sender->setFlushOnReceive(false);
    sender->setFlushOnWait(true);
    std::vector<IPtr<Threading::IFuture<int32>>> futures;
    for (int i = 0; i < 128; ++i)
        futures.push_back(ping());
    wire.waitForMessages(128);

    // Slot 0's answer is read but not completed; its slot goes to the 129th call.
    answer("0", "1");
    EXPECT_FALSE(futures[0]->wait(0));
    futures.push_back(ping());

    // The 130th must wait; beginning to wait, it flushes, which completes call 0.
    std::atomic<bool> sent{false};
    std::thread late([&] { sent = bool(ping("late")); });
    // With flushing on receive off, only the late caller's wait can complete call 0. This
    // therefore also proves that the caller is queued before the answers below give tokens back.
    EXPECT_TRUE(futures[0]->wait(30000));
    EXPECT_EQ(1, futures[0]->get());

    // Slots 1 to 63 give back 63 tokens, one below the threshold; the answer for slot 64 makes it
    // 64 and serves the waiter.
    for (int slot = 1; slot < 64; ++slot)
        answer(std::to_string(slot));
    EXPECT_EQ(63u, sender->tokenPool().availableCount()); // the waiter took none yet
    answer("64");
    late.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(130u, wire.waitForMessages(130).size());
}

TEST_F(SenderEndpointTest, SendTurnedAwayByThePoolSendsNothing)
{
    for (int i = 0; i < 128; ++i)
        ping();
    wire.waitForMessages(128);

    // Starts as true, so that false at the end can only come from the refused send.
    std::atomic<bool> sent{true};
    Signal returned;
    std::thread late(
        [&]
        {
            sent = bool(ping());
            returned.raise();
        });
    // Once the late caller waits, releasing the waiters turns it away.
    struct Refusing final : Threading::ITokenPool::Observer
    {
        bool mayWait() override { return false; }
        void onWait(bool) override {}
    } refusing;
    // releaseWaiters answers 0 until the late caller is queued, so it is tried again until it
    // reports a waiter. All tokens are held, so that waiter leaves with the capacity instead of a
    // token. The loop also ends if the send returns early or the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!returned.isRaised() && sender->tokenPool().releaseWaiters(&refusing) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    late.join();
    EXPECT_FALSE(sent);
    // Lets the sender queue run dry first, so that a message sent by mistake would be counted.
    context->waitOnQueue(Context::kSender);
    EXPECT_EQ(128u, wire.messageCount());
}

TEST_F(SenderEndpointTest, WaitForResponsesReturnsAfterTheLastCompletion)
{
    sender->waitForResponses(); // nothing outstanding: at once

    auto future = ping();
    wire.waitForMessages(1);
    std::atomic<bool> wasComplete{false};
    std::thread waiter(
        [&]
        {
            sender->waitForResponses();
            wasComplete = future->wait(0);
        });
    // The answer may come before or after the waiter starts to wait; in both cases the future must
    // be complete once waitForResponses returns.
    answer("0");
    waiter.join();
    EXPECT_TRUE(wasComplete);
}

// Covers a null call, a null promise and a missing endpoint; an unknown method already yields no
// call to send. The full pool at the end shows that a refused send keeps no token.
TEST_F(SenderEndpointTest, RefusesWhatCannotTravel)
{
    auto promise = owned(Int32Promise::create());
    EXPECT_FALSE(sender->send(0, nullptr, nullptr, IPtr<Threading::IAnyFuturePromise>(promise.get())));
    EXPECT_FALSE(sender->send(0, nullptr, makeCall(ITestCalls::type(), "ping"), nullptr));
    EXPECT_EQ(nullptr, makeCall(ITestCalls::type(), "missing"));

    sender->setEndpoint(nullptr);
    EXPECT_EQ(nullptr, ping());
    EXPECT_TRUE(sender->tokenPool().isFull());
}

// A caller blocked on a future must not hang when the sender goes away: the future becomes ready,
// but reports that no value was delivered.
TEST_F(SenderEndpointTest, DestroyingWithCallsOutstandingLeavesTheirFuturesUnkept)
{
    auto future = ping();
    wire.waitForMessages(1);
    sender.reset();
    EXPECT_TRUE(future->wait(0));
    EXPECT_FALSE(future->isKept());
}

} // namespace
} // namespace Quelmarsh::RPC
