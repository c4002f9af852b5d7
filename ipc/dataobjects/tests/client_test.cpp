/*
 * Tests the data-object client against a scripted peer on a socket in a temporary folder, along
 * with the endpoint configuration, the message writer and the replicator. A typical test opens a
 * client on the peer's address, sends a value and compares the request and answer pairs its
 * callback recorded. Answers are mostly handled on the client's receive loop thread, so a test
 * waits for the recorded call, with a deadline, before it checks the state.
 */
#include "core/memorystream.h"
#include "ipc/dataobjects/client.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/replicator.h"
#include "ipc/dataobjects/tests/client_testsupport.h"
#include "ipc/dataobjects/writemessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;
using Pairs = std::vector<Calls::Pair>;
constexpr int32 kReceiveLoop = IPC::MessageEndpointGroup::kReceiveLoop;

Core::AnyObject bulkOf(std::initializer_list<const char*> texts)
{
    Bulk bulk;
    for (const char* item : texts)
        bulk.items.push_back(str(item));
    return makeBulk(std::move(bulk));
}

// Runs joinDisconnect(-1) on a thread of its own and answers once that thread waits.
std::future<bool> waitingForDisconnect(Client& client)
{
    // A future from std::async waits for its thread when destroyed, so the client has to be
    // declared before the waiter and outlive it.
    std::future<bool> waiter =
        std::async(std::launch::async, [&client] { return client.joinDisconnect(-1); });
    // A notice given before the thread is queued on the monitor could be missed, so the caller may
    // trigger the disconnect only after this count reaches 1.
    const bool queued = eventually([&] { return client.context()->monitor().waitingCount() == 1; });
    // An ASSERT macro returns without a value and can't be used in a function that returns the
    // future.
    EXPECT_TRUE(queued);
    return waiter;
}

// Bounds the wait, so a missing notice is reported here and the test does not block in get.
bool finishes(std::future<bool>& waiter)
{
    return waiter.wait_for(kDeadline) == std::future_status::ready;
}

TEST(EndpointConfigOfAConnection, CopiesTheConnectionAndAddsTheSecondaryAddress)
{
    ConnectionConfig connection;
    connection.address = "ipc:///tmp/qm/peer.ipc";
    connection.groupId = 2102;
    // Eight different values in the order of the fields, so two options swapped in the copy would
    // show in the comparison below.
    connection.options = {5, 6, 7, 8, 9, 10, 11, 12};
    connection.requestResendInterval = 500;
    connection.pollTimeout = 77;
    connection.reverseDirection = true;

    const IPC::EndpointConfig made = IPC::makeEndpointConfig(IPC::kRequest, 1, connection);
    EXPECT_EQ(made.address, "ipc:///tmp/qm/peer.ipc");
    EXPECT_EQ(made.secondaryAddress, "ipc:///tmp/qm/peer.ipc.sec");
    EXPECT_EQ(made.type, IPC::kRequest);
    EXPECT_EQ(made.bind, 1);
    EXPECT_EQ(made.groupId, 2102);
    const IPC::SocketOptions& options = made.options;
    EXPECT_EQ(std::vector<int32>({options.sendTimeout, options.receiveTimeout, options.sendBufferSize,
                                  options.receiveBufferSize, options.reserved, options.receiveMaxSize,
                                  options.sendPriority, options.receivePriority}),
              std::vector<int32>({5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(made.requestResendInterval, 500);

    const ConnectionConfig defaults;
    // 2147483647 is the largest int32 value.
    EXPECT_EQ(defaults.requestResendInterval, 2147483647);
    EXPECT_EQ(defaults.options.sendBufferSize, 131072);
    EXPECT_EQ(defaults.options.sendPriority, 8);
    EXPECT_EQ(defaults.options.receiveTimeout, -1);
}

// An endpoint that keeps every message sent through it.
class RecordingEndpoint final : public IPC::IMessageEndpoint
{
public:
    IBStream* beginMessage(uint32) override
    {
        // Counted apart from sent, so a test can tell a message that was never begun from one that
        // was begun and not sent.
        ++begun;
        memory = Core::createMemoryStream(4);
        return memory->stream();
    }
    // Ignores its argument and reads back the stream made by the latest beginMessage, so a
    // beginMessage call has to come before it.
    bool send(IBStream*) override
    {
        Bytes bytes(memory->size());
        // Writing left the position behind the last byte; without going back to the start the read
        // would not return the message.
        memory->rewind();
        if (!bytes.empty()) memory->stream()->read(bytes.data(), int32(bytes.size()));
        sent.push_back(bytes);
        return true;
    }
    void setReceiver(IPC::IMessageReceiver*) override {}
    int32 type() override { return IPC::kRequest; }
    bool receive(bool) override { return false; }
    void close() override {}
    bool isClosed() override { return false; }
    int32 groupId() override { return 0; }
    bool isAttached() override { return true; }

    int begun = 0;
    std::vector<Bytes> sent;

private:
    // Owns the stream whose plain pointer beginMessage handed out, so it has to stay until send
    // has copied the bytes. The next beginMessage replaces it and ends the earlier pointer's life.
    std::unique_ptr<Core::IMemoryStream> memory;
};

// Writes two bytes, then fails.
class HalfWritingCoder final : public IDTOIO
{
public:
    Core::AnyObject read(Core::BinaryCoder&) override { return {}; }
    bool write(const Core::AnyObject&, Core::BinaryCoder& coder) override
    {
        coder.writeBytes("zz", 2);
        return false;
    }
};

// The result of writeMessage is the coder's, not a sign of whether something was sent: a failing
// coder gives false, yet the bytes it wrote still go out.
TEST(MessageWriter, SendsWhatTheCoderWroteAndAnswersTheCoderButSendsNothingForAnEmptyValue)
{
    RecordingEndpoint endpoint;
    DataIO dataIO;
    EXPECT_TRUE(writeMessage(dataIO, str("hi"), endpoint));
    ASSERT_EQ(endpoint.sent.size(), 1u);
    EXPECT_EQ(endpoint.sent[0], encode(str("hi")).bytes);

    HalfWritingCoder failing;
    EXPECT_FALSE(writeMessage(failing, str("hi"), endpoint));
    ASSERT_EQ(endpoint.sent.size(), 2u);
    EXPECT_EQ(endpoint.sent[1], text("zz"));

    Core::AnyObject typedButEmpty = str("gone");
    typedButEmpty.reset();
    EXPECT_FALSE(writeMessage(dataIO, Core::AnyObject(), endpoint));
    EXPECT_FALSE(writeMessage(dataIO, typedButEmpty, endpoint));
    // Both empty values are refused before beginMessage is called, so the count stays at 2: one
    // for the plain "hi" and one for the failing coder.
    EXPECT_EQ(endpoint.begun, 2);
    EXPECT_EQ(endpoint.sent.size(), 2u);
}

// Chain responses are peeled before the callback sees them, at both depths tried here: "deeper"
// sits inside two of them and still arrives as plain text. A remote response is not peeled and
// arrives as itself, not as the "value" it carries.
TEST(DataObjectClient, AnswersReachTheCallbackUnwrappedFromChainResponses)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    const std::vector<Bytes> answers = {
        encode(str("plain")).bytes,
        encode(makeRemoteResponse({"note", str("value")})).bytes,
        encode(makeChainResponse({str("inner")})).bytes,
        encode(makeChainResponse({makeChainResponse({str("deeper")})})).bytes,
        encode(typed("DTOIPC::Ping", Ping{"pong"})).bytes,
        Bytes{0x01, 0x03} + "xyz", // an unknown type reads as an empty answer
    };
    const Pairs expected = {{"q0", "plain"},        {"q1", "DTOIPC::Remote::Response"},
                            {"q2", "inner"},        {"q3", "deeper"},
                            {"q4", "DTOIPC::Ping"}, {"q5", "-"}};
    TestPeer peer(address);
    // The index counts requests from 0, so q2 gets the third answer. The at call throws for a
    // request beyond the sixth instead of reading past the end.
    peer.setScript([&](const Core::AnyObject&, std::size_t index) { return answers.at(index); });
    Calls calls;
    auto client = Client::open(clientConfig(address), calls.handler());
    ASSERT_TRUE(client->isConnected());
    EXPECT_EQ(client->context()->endpoint()->type(), IPC::kRequest);

    for (std::size_t index = 0; index < answers.size(); ++index)
    {
        const std::string question = "q" + std::to_string(index);
        ASSERT_EQ(client->send(str(question.c_str())), Result::kHandled);
        // Each answer is awaited before the next send, which keeps one request open at a time and
        // the pairs in a fixed order.
        ASSERT_TRUE(calls.waitFor(index + 1)) << question;
        // Checked as soon as the callback has been recorded, so the client has to clear its
        // pending mark by then.
        EXPECT_FALSE(client->isRequestPending());
    }
    EXPECT_EQ(calls.list(), expected);
}

// An Escape ends the connection in two steps. Handling it wakes those who wait for the disconnect
// but leaves the endpoint in place; only the later close call takes the endpoint away and stops
// the loop.
TEST(DataObjectClient, AnEscapeAnswerLeavesTheDisconnectPendingUntilClose)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address);
    peer.setScript([](const Core::AnyObject&, std::size_t)
                   { return answerWith(typed("DTOIPC::Escape", Escape{false})); });
    Calls calls;
    auto client = Client::open(clientConfig(address), calls.handler());

    std::future<bool> waiter = waitingForDisconnect(*client);
    ASSERT_EQ(client->send(str("bye")), Result::kHandled);
    ASSERT_TRUE(finishes(waiter));
    EXPECT_TRUE(waiter.get()); // woken at the end of the handling

    // The Escape is consumed by the client itself and does not reach the response callback.
    EXPECT_TRUE(calls.list().empty());
    EXPECT_TRUE(client->isConnected());
    EXPECT_NE(client->context()->endpoint(), nullptr);
    EXPECT_FALSE(client->joinDisconnect(-1)); // already pending: at once

    EXPECT_EQ(client->close(), Result::kHandled);
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->context()->endpoint(), nullptr);
    EXPECT_FALSE(client->isLoopRunning(kReceiveLoop));
}

// Without a connection there is no close to wait for, so even a time-out of -1 has to come back at
// once with false, both before create and between create and connect.
TEST(DataObjectClient, JoinDisconnectAnswersAtOnceUnlessConnectedAndReturnsWhenCloseNotifies)
{
    SocketFolder folder;
    Client client;
    EXPECT_FALSE(client.joinDisconnect(-1));
    client.create(clientConfig(folder.address("c")));
    EXPECT_FALSE(client.joinDisconnect(-1));
    EXPECT_FALSE(client.joinDisconnect(0));

    ASSERT_EQ(client.connect(), Result::kHandled);
    std::future<bool> waiter = waitingForDisconnect(client);
    client.close();
    ASSERT_TRUE(finishes(waiter));
    EXPECT_TRUE(waiter.get());
    EXPECT_FALSE(client.isConnected());
}

// Items of a bulk answer are paired with the request's items by position. Here two requests meet
// three answers, so the third call gets an empty request, shown as "-". The kClose result for the
// second item does not cut the bulk short: C is still delivered, and the close is left pending.
TEST(DataObjectClient, BulkAnswersWithoutBulkHandlerGoItemByItemAndACloseGoesOnToTheLastItem)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address);
    peer.setScript([](const Core::AnyObject&, std::size_t) { return answerWith(bulkOf({"A", "B", "C"})); });
    Calls calls;
    auto client = Client::open(clientConfig(address),
                               calls.handler({Result::kHandled, Result::kClose, Result::kHandled}));

    std::future<bool> waiter = waitingForDisconnect(*client);
    ASSERT_EQ(client->send(bulkOf({"a", "b"})), Result::kHandled);
    ASSERT_TRUE(finishes(waiter));
    EXPECT_TRUE(waiter.get());

    EXPECT_EQ(calls.list(), (Pairs{{"a", "A"}, {"b", "B"}, {"-", "C"}}));
    EXPECT_TRUE(client->isConnected()); // pending only, until the owner closes
    client->close();
    EXPECT_FALSE(client->isConnected());
}

// Unlike kClose, a kFailed result stops the walk through the bulk: the second item fails, so the
// pair of c and C is not delivered.
TEST(DataObjectClient, AFailedBulkItemEndsTheBulk)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address);
    peer.setScript(
        [](const Core::AnyObject&, std::size_t index) {
            return answerWith(index == 0 ? bulkOf({"A", "B", "C"}) : str("after"));
        });
    Calls calls;
    auto client = Client::open(clientConfig(address), calls.handler({Result::kHandled, Result::kFailed}));

    ASSERT_EQ(client->send(bulkOf({"a", "b", "c"})), Result::kHandled);
    ASSERT_TRUE(calls.waitFor(2));
    ASSERT_EQ(client->send(str("next")), Result::kHandled); // the connection stays usable
    ASSERT_TRUE(calls.waitFor(3));
    // Had the bulk gone on, the third pair would be c with C instead of next with after.
    EXPECT_EQ(calls.list(), (Pairs{{"a", "A"}, {"b", "B"}, {"next", "after"}}));
}

// The chain response is peeled first and its content then sorted by type, so the bulk handler gets
// the inner bulk. It is chosen by the answer alone: the request here is plain text, not a bulk.
TEST(DataObjectClient, AChainResponseAroundABulkReachesTheBulkHandlerWithTheInnerBulk)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address);
    peer.setScript(
        [](const Core::AnyObject&, std::size_t) {
            return answerWith(makeChainResponse({bulkOf({"x", "y"})}));
        });
    Calls calls;
    auto client = Client::open(clientConfig(address), calls.handler());

    std::mutex mutex;
    std::vector<std::string> seen;
    std::atomic<bool> handled{false};
    client->setBulkHandler(
        [&](Core::AnyObject& request, Core::AnyObject& answer)
        {
            // The handler runs on the receive loop's thread while the test thread reads the list,
            // so both sides take the mutex.
            std::lock_guard lock(mutex);
            seen.push_back(describe(request));
            seen.push_back(describe(answer));
            for (const Core::AnyObject& item : as<Bulk>(answer).items)
                seen.push_back(describe(item));
            // Set last, so the test thread does not look at the list before it is complete.
            handled = true;
            return Result::kHandled;
        });
    ASSERT_EQ(client->send(str("chain")), Result::kHandled);
    ASSERT_TRUE(eventually([&] { return handled.load(); }));

    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"chain", "DTOIPC::Bulk", "x", "y"}));
    // With a bulk handler installed the response callback gets neither the bulk nor its items.
    EXPECT_TRUE(calls.list().empty());
}

// The test runs the receive passes itself, one for each expected message, so it can tell which
// arrival was decoded.
TEST(DataObjectClient, ADedicatedClientDropsAnAnswerNobodyAskedForUndecoded)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address, IPC::kDedicated);
    ConnectionConfig config = clientConfig(address, false);
    config.dedicated = true;
    config.pollTimeout = int32(std::chrono::milliseconds(kDeadline).count()); // a pass ends on delivery
    // The test keeps its own share of the coder, since the configuration is moved into the client
    // and the read count is needed afterwards.
    auto coder = std::make_shared<CountingCoder>();
    config.coder = coder;
    Calls calls;
    auto client = Client::open(std::move(config), calls.handler());
    ASSERT_EQ(client->context()->endpoint()->type(), IPC::kDedicated);

    ASSERT_EQ(client->send(str("one")), Result::kHandled);
    ASSERT_EQ(client->receive(), Result::kHandled);
    ASSERT_EQ(calls.list(), (Pairs{{"one", "one"}}));

    peer.sendUnasked(encode(str("stray")).bytes);
    ASSERT_EQ(client->receive(), Result::kHandled);
    // Still 1, from the answer to "one": the stray message was received, as the pass reports, but
    // dropped before the coder saw it.
    EXPECT_EQ(coder->reads, 1);

    ASSERT_EQ(client->send(str("two")), Result::kHandled);
    ASSERT_EQ(client->receive(), Result::kHandled);
    EXPECT_EQ(calls.list(), (Pairs{{"one", "one"}, {"two", "two"}}));
    // The second read belongs to the answer to "two", so the stray neither took that request's
    // place nor blocked it.
    EXPECT_EQ(coder->reads, 2);
}

// The roles of the socket are swapped: the client binds and the peer, given 0 as its bind
// argument, connects. The client therefore has to open first.
TEST(DataObjectClient, AReversedClientBindsItsAddressAndAConnectingPeerReachesIt)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    ConnectionConfig config = clientConfig(address);
    config.reverseDirection = true;
    Calls calls;
    auto client = Client::open(std::move(config), calls.handler());
    // No peer exists yet, so the socket file can only come from the client's own bind.
    EXPECT_TRUE(std::filesystem::exists(folder.file("c")));

    TestPeer peer(address, IPC::kReply, 0);
    ASSERT_EQ(client->send(str("back")), Result::kHandled);
    ASSERT_TRUE(calls.waitFor(1));
    EXPECT_EQ(calls.list(), (Pairs{{"back", "back"}}));
}

TEST(DataObjectClient, AnEmptyValueIsNotSentAndLeavesNoRequestPending)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address);
    // Holding the answer back keeps the real request open long enough to see it pending; otherwise
    // the answer could arrive before the check.
    peer.hold();
    Calls calls;
    Client client;
    client.create(clientConfig(address));
    client.setResponseCallback(calls.handler());
    EXPECT_EQ(client.send(str("early")), Result::kFailed); // not connected
    EXPECT_EQ(client.close(), Result::kHandled);           // leaves nothing pending for later
    ASSERT_EQ(client.connect(), Result::kHandled);

    Core::AnyObject typedButEmpty = str("gone");
    typedButEmpty.reset();
    EXPECT_EQ(client.send(Core::AnyObject()), Result::kFailed);
    EXPECT_EQ(client.send(std::move(typedButEmpty)), Result::kFailed);
    // A refused send must not leave its mark behind, or the client would appear to wait for an
    // answer that can't come.
    EXPECT_FALSE(client.isRequestPending());

    ASSERT_EQ(client.send(str("real")), Result::kHandled);
    EXPECT_TRUE(client.isRequestPending());
    // The request has to be at the peer before the release, so that it is the held one that gets
    // answered.
    ASSERT_TRUE(peer.waitForHeld());
    peer.release();
    ASSERT_TRUE(calls.waitFor(1));
    EXPECT_FALSE(client.isRequestPending());
    // Only "real" arrived, which shows that none of the three refused sends put anything on the
    // wire.
    EXPECT_EQ(peer.received(), std::vector<std::string>{"real"});
}

// The callback runs on the loop's own thread, and a thread that waited for its own end would never
// finish. So stopLoop has to return without waiting, and the loop ends after the handling.
TEST(DataObjectClient, StopLoopFromInsideAHandlingOnlyAsksTheLoopToStop)
{
    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address);
    Calls calls;
    auto client = Client::open(clientConfig(address));
    // Installed after open because the callback uses the client pointer, which is set only once
    // open has returned.
    client->setResponseCallback(calls.handler({}, [&] { client->stopLoop(kReceiveLoop); }));
    ASSERT_TRUE(client->isLoopRunning(kReceiveLoop));

    ASSERT_EQ(client->send(str("stop")), Result::kHandled);
    ASSERT_TRUE(calls.waitFor(1));
    // The stop is only a request at the time of the call, so the end of the loop is polled for.
    EXPECT_TRUE(eventually([&] { return !client->isLoopRunning(kReceiveLoop); }));
    // A loop stopped in this way can be started again on the same context.
    EXPECT_TRUE(client->startLoop(kReceiveLoop));
}

TEST(DataObjectClient, WithoutAContextEveryOperationFailsAndDoesNothing)
{
    Client client;
    EXPECT_FALSE(client.hasContext());
    EXPECT_EQ(client.connect(), Result::kFailed);
    EXPECT_EQ(client.send(str("x")), Result::kFailed);
    EXPECT_EQ(client.receive(), Result::kFailed);
    EXPECT_EQ(client.flush(), Result::kFailed);
    EXPECT_EQ(client.close(), Result::kFailed);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isRequestPending());
    EXPECT_FALSE(client.startLoop(kReceiveLoop));
    EXPECT_FALSE(client.isLoopRunning(kReceiveLoop));
    EXPECT_EQ(client.config(), nullptr);
    EXPECT_EQ(client.groupId(), 0);
    // These calls return nothing, so the test only shows that they get through without a context.
    client.stopLoop(kReceiveLoop);
    client.setResponseCallback(Calls().handler());
    client.setCoder(nullptr);
    client.disconnectAndDestroy();
    EXPECT_FALSE(client.hasContext());
}

TEST(Replicator, SendsTheSecondValueThroughTheHeldClientAndNothingWithoutOne)
{
    std::unique_ptr<Client> client;
    // The replicator refers to the pointer, not to the client it holds at this moment, so the
    // client assigned further down is used without making a new replicator.
    Handler replicate = Net::makeReplicator(client);
    Core::AnyObject first;
    Core::AnyObject second = str("nowhere");
    // With no client there is nothing to copy to; that counts as handled, and the value is left as
    // it was.
    EXPECT_EQ(replicate(first, second), Result::kHandled);
    EXPECT_EQ(describe(second), "nowhere");

    SocketFolder folder;
    const std::string address = folder.address("c");
    TestPeer peer(address);
    client = Client::open(clientConfig(address));
    second = str("copy");
    EXPECT_EQ(replicate(first, second), Result::kHandled);
    // The value is moved into the send, so the caller's second argument is empty afterwards.
    EXPECT_EQ(describe(second), "-");
    ASSERT_TRUE(peer.waitForRequests(1));
    EXPECT_EQ(peer.received(), std::vector<std::string>{"copy"});

    Core::AnyObject empty;
    // With a client present, an empty value gives kFailed, as it does when sent directly.
    EXPECT_EQ(replicate(first, empty), Result::kFailed);
}

} // namespace
} // namespace Quelmarsh::DTOIPC
