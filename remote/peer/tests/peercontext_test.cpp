/*
 * Runs a peer context and its clients over a socket in a private folder and checks both ends: what
 * the client's futures deliver, and which calls the recording backend logged, in order. The
 * fixture publishes the backend and then creates the server; a test then uses a bound client's
 * proxy, sends raw bytes through a Requester, or builds a proxy by hand over a chosen object id.
 * Creating the server already logs connectClient(0), so expected backend lists start with that
 * entry and counts include it. The restart test does without the fixture and runs this same
 * program again as a child that it kills.
 */
#include "ipc/dataobjects/tests/server_testsupport.h"
#include "remote/clientcontext.h"
#include "remote/peer/peercontext.h"
#include "remote/peer/tests/peer_testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Quelmarsh::Zentrome
{
namespace
{

using namespace std::chrono_literals;
using DTOIPC::Result;
using DTOIPC::Testing::clientConfig;
using DTOIPC::Testing::describeBind;
using DTOIPC::Testing::Requester;
using DTOIPC::Testing::serverConfig;
using Testing::Bytes;
using DTOIPC::Testing::operator+;
using Testing::asText;

using Testing::kUnsentWait;
using Testing::kWait;

// Makes both calls before the first leaves, so that its answer cannot come before the
// second waits behind it.
template <class First, class Second>
auto queuedTogether(DTOIPC::ClientResponseQueue& queue, First first, Second second)
{
    // While the queue is disabled the two calls only line up. Enabling it and calling sendNow
    // starts the exchange with the second call already behind the first; the two objects merely
    // fill sendNow's parameters and are not read afterwards.
    queue.setEnabled(false);
    auto firstFuture = first();
    auto secondFuture = second();
    queue.setEnabled(true);
    Core::AnyObject unused;
    Core::AnyObject unusedToo;
    queue.sendNow(unused, unusedToo);
    return std::pair{std::move(firstFuture), std::move(secondFuture)};
}

// A running peer context on a private address with a recording backend published.
class PeerContextTest : public ::testing::Test
{
protected:
    // Runs once the members exist, so the backend is already published when the server is created.
    // A failed assertion here makes gtest skip the test body, which would otherwise use a null
    // server.
    void SetUp() override { ASSERT_EQ(Result::kHandled, Peer::createContext(server, serverConfig(address))); }

    // Opens a client without binding it: it has no object id of its own and causes no
    // connectClient entry. Tests that use it build their own binding.
    std::unique_ptr<Client::Context> connect()
    {
        std::unique_ptr<Client::Context> client;
        Client::Context::create(client, clientConfig(address));
        return client;
    }
    // Waits for the bind to succeed, so callers may dereference remoteService() and expect the
    // client's connectClient entry in the log. The check is EXPECT because a gtest ASSERT cannot
    // be used in a function that returns a value.
    std::unique_ptr<Client::Context> bound()
    {
        auto client = connect();
        const auto done = client->bindStub();
        EXPECT_TRUE(done->wait(kWait) && done->isKept() && done->get());
        return client;
    }

    // The order of these members matters: address is built from folder, and backend refers into
    // published, so each has to follow the one it uses.
    IPC::Testing::SocketFolder folder;
    std::string address = folder.address("varn");
    Testing::PublishedBackend published;
    Testing::RecordingBackend& backend = published.backend;
    std::unique_ptr<Peer::Context> server; // goes before the backend is withdrawn
};

// Ids count up from 1001 and a dropped one is not handed out again: the rebind after dropping 1001
// gets 1003, since 1002 went to the second client.
TEST_F(PeerContextTest, BindingGivesEachClientAFreshIdThatIsItsClientId)
{
    EXPECT_EQ(std::vector<std::string>{"connectClient(0)"}, backend.calls.list());

    auto first = bound();
    auto second = bound();
    EXPECT_EQ(1001u, first->objectId());
    EXPECT_EQ(1002u, second->objectId());
    ASSERT_NE(nullptr, first->remoteService());
    EXPECT_EQ(1001u, first->remoteService()->objectId());

    // A finished drop clears both the proxy and the object id on the client side, so a pointer
    // taken from remoteService() earlier must not be used after it.
    const auto dropped = first->dropStub();
    ASSERT_TRUE(dropped->wait(kWait) && dropped->isKept());
    EXPECT_TRUE(dropped->get());
    EXPECT_EQ(nullptr, first->remoteService());
    EXPECT_EQ(0u, first->objectId());

    const auto again = first->bindStub();
    ASSERT_TRUE(again->wait(kWait) && again->get());
    EXPECT_EQ(1003u, first->objectId());
    // The drop leaves no entry of its own: only the three binds follow the server's
    // connectClient(0).
    EXPECT_EQ((std::vector<std::string>{"connectClient(0)", "connectClient(1001)", "connectClient(1002)",
                                        "connectClient(1003)"}),
              backend.calls.list());
}

// A context that binds a stub of any service id.
struct AnyServiceContext : DTOIPC::ServiceClientContext
{
};

// The stub asks for service 2, while the binds that succeed in this suite ask for 1. A refusal is
// a proper answer: the future is kept and holds false, the stub stays without proxy and id, and
// the backend hears nothing beyond the initial entry.
TEST_F(PeerContextTest, AnotherBrokerIdIsRefused)
{
    AnyServiceContext client;
    client.open(clientConfig(address));
    DTOIPC::ServiceStub<RVarn> stub(2);
    const auto done = client.bindStub(stub);
    ASSERT_TRUE(done->wait(kWait) && done->isKept());
    EXPECT_FALSE(done->get());
    EXPECT_EQ(nullptr, stub.proxy);
    EXPECT_EQ(0u, stub.objectId);
    EXPECT_EQ(1u, backend.calls.size());
}

// Nobody has been given 1001 on this fresh server, yet dropping it is answered with the same id
// both times, so a client may repeat a drop. The last request is a bind to service 2, whose
// refusal carries id 0 and also reads as a drop.
TEST_F(PeerContextTest, DroppingAnUnboundIdIsAnsweredAsDroppedEveryTime)
{
    Requester requester(address);
    EXPECT_EQ("1001/drop", describeBind(requester.ask(DTOIPC::Testing::bindRemote(1001, true))));
    EXPECT_EQ("1001/drop", describeBind(requester.ask(DTOIPC::Testing::bindRemote(1001, true))));
    EXPECT_EQ("0/drop", describeBind(requester.ask(DTOIPC::Testing::bindRemote(2, false))));
}

// Builds the start of a call: 0x14 is 20, the length of the type name, and E9 03 followed by six
// zeros is 1001 as a little-endian 64-bit object id. The id is fixed, so this fits only the first
// client bound on a server. The arguments, as many as count says, are appended by the caller.
Bytes callHeader(uint8 method, uint8 count)
{
    return Bytes{0x01, 0x14} + "DTOIPC::Remote::Call" + Bytes{0xE9, 0x03, 0, 0, 0, 0, 0, 0, method, count};
}

// 0x18 is 24, the length of the type name that follows.
const Bytes kResponseHeader = Bytes{0x01, 0x18} + "DTOIPC::Remote::Response";

TEST_F(PeerContextTest, AnswersCallsWithTheExactResponseBytes)
{
    Requester requester(address);
    ASSERT_EQ("1001/kept", describeBind(requester.ask(DTOIPC::Testing::bindRemote(1, false))));

    // Method 11 with one bool argument arrives as terminate(1001,true). The argument is written as
    // a length-prefixed type name followed by its value.
    requester.sendBytes(callHeader(11, 1) + Bytes{0x01, 0x04} + "bool" + Bytes{0x01});
    // The four zero bytes are the length of an empty error text. The byte after the text is 0 when
    // a typed value follows and 1 when none does, as in the void answer below. The bind answer was
    // the first on this connection, so this one is the second.
    EXPECT_EQ(asText(kResponseHeader + Bytes{0, 0, 0, 0, 0, 0x01, 0x04} + "bool" + Bytes{0x01}),
              asText(requester.answer(2)));
    requester.sendBytes(callHeader(3, 0));
    EXPECT_EQ(asText(kResponseHeader + Bytes{0, 0, 0, 0, 0x01}), asText(requester.answer(3)));
    EXPECT_EQ((std::vector<std::string>{"connectClient(0)", "connectClient(1001)", "terminate(1001,true)",
                                        "onContentInitStart(1001)"}),
              backend.calls.list());
}

// The rows share one connection, which shows that a refused call does not end the exchange: each
// later row still gets its own answer.
TEST_F(PeerContextTest, CallsThatDoNotMatchTheirMethodAreRefusedUnrun)
{
    Requester requester(address);
    ASSERT_EQ("1001/kept", describeBind(requester.ask(DTOIPC::Testing::bindRemote(1, false))));
    // 0x13 is 19, the length of the error text, and the closing 1 says that no value follows.
    const Bytes refused = kResponseHeader + Bytes{0x13, 0, 0, 0} + "ERROR: invalid call" + Bytes{0x01};
    const Bytes int64Argument = Bytes{0x01, 0x05} + "int64" + DTOIPC::Testing::le<int64>(5);
    // Each row breaks one rule. Going by their names, 40 is the last index in the table: 41 lies
    // past it, while 40 exists but is sent without its argument.
    const struct
    {
        const char* what;
        Bytes call;
    } cases[] = {
        {"index past the table", callHeader(41, 0)},
        {"missing argument", callHeader(40, 0)},
        {"int64 for an encoded string", callHeader(5, 1) + int64Argument},
        {"one argument too many", callHeader(3, 1) + int64Argument},
    };
    // The bind took answer 1, and the increment comes before the read, so the first row looks at
    // answer 2.
    std::size_t position = 1;
    for (const auto& row : cases)
    {
        requester.sendBytes(row.call);
        EXPECT_EQ(asText(refused), asText(requester.answer(++position))) << row.what;
    }
    EXPECT_EQ((std::vector<std::string>{"connectClient(0)", "connectClient(1001)"}), backend.calls.list());
}

// The calls are made back to back and only the last is waited for. Answers complete in call order,
// so once terminate is done the earlier futures can be read as well.
TEST_F(PeerContextTest, ProxyCallsReachTheBackendWithTheClientIdFirst)
{
    auto client = bound();
    RVarn& remote = *client->remoteService();
    // Set before the first call, because the backend hands this same record to both getMessage and
    // lookupMedium.
    backend.answer.mediaReceiverID = 7;

    remote.defineGroup("g", EncodedString("Group"));
    const auto message = remote.getMessage();
    const auto medium = remote.lookupMedium(EncodedString("file:///a"));
    const auto registered = remote.registerAttribute(RawAttributeRecord());
    const auto terminated = remote.terminate(false);
    ASSERT_TRUE(terminated->wait(kWait) && terminated->isKept());

    EXPECT_EQ(7, message->get().mediaReceiverID);
    EXPECT_EQ(7, medium->get().mediaReceiverID);
    EXPECT_TRUE(registered->get());
    EXPECT_TRUE(terminated->get());
    EXPECT_EQ((std::vector<std::string>{
                  "connectClient(0)", "connectClient(1001)", "defineGroup(1001,g,Group)", "getMessage(1001)",
                  "lookupMedium(1001,file:///a)", "registerAttribute(1001,*)", "terminate(1001,false)"}),
              backend.calls.list());
}

// A proxy over object 0, which no client is bound to.
TEST_F(PeerContextTest, AnUnknownObjectIdGetsEmptyResultsAndStopsTheLineUnlessVoid)
{
    auto client = connect();
    // The object id is left at its default, since the client is connected but has never bound.
    DTOIPC::RemoteBinding binding;
    binding.client = client->client();
    binding.queue = client->responseQueue();
    RVarn remote(binding);
    auto& queue = *binding.queue;

    // A void call has no result to be empty, so the error answer just completes it and the
    // getMessage behind it still goes out.
    const auto started = remote.onContentInitStart();
    const auto afterVoid = remote.getMessage();
    ASSERT_TRUE(afterVoid->wait(kWait));
    EXPECT_TRUE(started->isKept()) << "a void call completes on an error answer";
    EXPECT_TRUE(afterVoid->isKept());

    // Queued as a pair, so that performServiceTasks is certainly waiting when the error for
    // registerAttribute arrives; otherwise its staying unsent would prove nothing.
    const auto [registered, behind] = queuedTogether(
        queue, [&] { return remote.registerAttribute(RawAttributeRecord()); },
        [&] { return remote.performServiceTasks(); });
    ASSERT_TRUE(registered->wait(kWait) && registered->isKept());
    EXPECT_FALSE(registered->get());
    EXPECT_FALSE(behind->wait(kUnsentWait)) << "code 3 ends the exchange: the next call stays unsent";
    // The one call left is performServiceTasks.
    EXPECT_EQ(1u, queue.size());
    EXPECT_EQ(0, afterVoid->get().mediaReceiverID);
    // The count is still the server's own connectClient(0): no call for the unknown object reached
    // the backend.
    EXPECT_EQ(1u, backend.calls.size());
}

// The future is kept and holds a default ResultArgs, so a caller that looks only at isKept cannot
// tell an unknown object from an empty answer. As with registerAttribute, the call behind stays in
// the queue.
TEST_F(PeerContextTest, LookupOfAnUnknownObjectAnswersTheEmptyRecord)
{
    auto client = connect();
    DTOIPC::RemoteBinding binding;
    binding.client = client->client();
    binding.queue = client->responseQueue();
    RVarn remote(binding);

    const auto [medium, behind] = queuedTogether(
        *binding.queue, [&] { return remote.lookupMedium(EncodedString("x")); },
        [&] { return remote.getMessage(); });
    ASSERT_TRUE(medium->wait(kWait) && medium->isKept());
    EXPECT_EQ(ResultArgs(), medium->get());
    EXPECT_FALSE(behind->wait(kUnsentWait));
    EXPECT_EQ(1u, binding.queue->size());
}

// Bulk levels nest. Each inner endBulk only goes from level two back to one, so the three includes
// gather until the outer endBulk reaches zero.
TEST_F(PeerContextTest, BulkCallsLeaveWhenTheOuterLevelClosesAndCompleteInOrder)
{
    auto client = bound();
    RVarn& remote = *client->remoteService();
    Testing::Log completed;
    remote.beginBulk("includes");
    std::vector<Future<void>> futures;
    for (const char* uri : {"a", "b", "c"})
    {
        remote.beginBulk("inner");
        futures.push_back(remote.include(EncodedString(uri), 0));
        // uri is captured by value because the loop variable is gone by the time the callback
        // runs.
        futures.back()->then([&completed, uri] { completed.add(uri); });
        remote.endBulk();
    }
    // The two entries are those for ids 0 and 1001.
    EXPECT_EQ(2u, backend.calls.size()) << "nothing leaves while the outer level is open";
    remote.endBulk();

    for (const auto& future : futures)
        ASSERT_TRUE(future->wait(kWait) && future->isKept());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), completed.list());
    EXPECT_EQ((std::vector<std::string>{"connectClient(0)", "connectClient(1001)", "include(1001,a,0)",
                                        "include(1001,b,0)", "include(1001,c,0)"}),
              backend.calls.list());
}

// The receive loop is still inside the bulk answer, after the call's future completed, when
// another thread destroys the context: the destruction waits for it rather than sending its
// drop and freeing the proxy under it.
TEST_F(PeerContextTest, DestroyingAContextWaitsForAnAnswerStillBeingHandledForItsProxy)
{
    auto client = bound();
    RVarn& remote = *client->remoteService();
    std::atomic<bool> handling{false};
    std::atomic<bool> destroying{false};
    remote.beginBulk("one");
    const auto included = remote.include(EncodedString("a"), 0);
    // The callback runs on the receive loop and holds it there until the destroyer has announced
    // itself, which makes the overlap certain instead of a matter of timing.
    included->then(
        [&]
        {
            handling = true;
            IPC::Testing::eventually([&] { return destroying.load(); });
            std::this_thread::sleep_for(100ms); // time for an unguarded destruction to free the proxy
        });
    remote.endBulk();
    // Without this wait the context could be destroyed before the answer arrived, and the test
    // would pass without exercising the overlap.
    ASSERT_TRUE(IPC::Testing::eventually([&] { return handling.load(); }));

    std::thread destroyer(
        [&]
        {
            // Has to be set before the reset, which blocks until the callback returns; the
            // callback in turn waits for this flag.
            destroying = true;
            client.reset();
        });
    destroyer.join();
    EXPECT_TRUE(included->isKept());
    EXPECT_EQ((std::vector<std::string>{"connectClient(0)", "connectClient(1001)", "include(1001,a,0)"}),
              backend.calls.list());
}

// The server runs a client's call when it is destroyed on another thread: the destruction
// waits for the call to end before the services go, and the answer still reaches the client.
TEST_F(PeerContextTest, DestroyingTheServerWaitsForTheCallItIsRunning)
{
    std::atomic<bool> running{false};
    std::atomic<bool> destroying{false};
    std::atomic<bool> stillBound{false};
    // Taken now because destroyContext clears the server pointer on another thread while the
    // callback runs; reading the pointer there would race with it.
    DTOIPC::ServiceMap& services = server->services();
    backend.whilePerformingServiceTasks = [&]
    {
        running = true;
        IPC::Testing::eventually([&] { return destroying.load(); });
        std::this_thread::sleep_for(100ms); // time for an unguarded destruction to free the services
        // Read after the sleep, while the destruction is already under way, so true means the
        // binding was still in place during the call.
        stillBound = !services.isEmpty();
    };
    auto client = bound();
    const auto done = client->remoteService()->performServiceTasks();
    ASSERT_TRUE(IPC::Testing::eventually([&] { return running.load(); }));

    std::thread destroyer(
        [&]
        {
            destroying = true;
            Peer::destroyContext(server);
        });
    destroyer.join();
    EXPECT_EQ(nullptr, server);
    EXPECT_TRUE(stillBound) << "the services outlive the call";
    EXPECT_TRUE(done->wait(kWait) && done->isKept()) << "the answer went out before the socket closed";
}

// The proxy is built by hand with the bound client's id, so it can be destroyed while the client
// stays connected. Its unsent calls finish at once as not kept, so nobody waits forever on them,
// and the backend log stays at the two connect entries.
TEST_F(PeerContextTest, DestroyingAProxyWithAnOpenBulkCompletesNoneOfItsCalls)
{
    auto client = bound();
    DTOIPC::RemoteBinding binding;
    binding.objectId = client->objectId();
    binding.client = client->client();
    binding.queue = client->responseQueue();
    auto remote = std::make_unique<RVarn>(binding);
    remote->beginBulk("open");
    const auto first = remote->getMessage();
    const auto second = remote->onContentInitEnd();
    remote.reset();

    EXPECT_TRUE(first->wait(0) && !first->isKept());
    EXPECT_TRUE(second->wait(0) && !second->isKept());
    EXPECT_EQ(2u, backend.calls.size());
}

// The one second limit lies well below the five seconds that a bound client would cost.
TEST_F(PeerContextTest, WaitUntilIdleReturnsAtOnceWithNothingBound)
{
    const auto start = std::chrono::steady_clock::now();
    Peer::Context::waitUntilIdle(server);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(PeerContextTest, WaitUntilIdleGivesUpAfterFiveSecondsOnAClientThatStays)
{
    auto client = bound();
    const auto start = std::chrono::steady_clock::now();
    Peer::Context::waitUntilIdle(server);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 100 ms of slack under five seconds; the upper one only catches a wait
    // that hangs and tolerates a slow machine.
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 30s);
    EXPECT_FALSE(server->services().isEmpty());
}

TEST_F(PeerContextTest, WaitUntilIdleEndsWhenTheLastClientUnbinds)
{
    auto client = bound();
    // The drop may arrive before or during the wait; either way the services end up empty. The
    // join comes before the check so that the thread has finished with client.
    std::thread unbinding([&client] { client.reset(); }); // the context sends its drop
    Peer::Context::waitUntilIdle(server);
    unbinding.join();
    EXPECT_TRUE(server->services().isEmpty());
}

// Serves on the address given in the environment until it is killed; run by the test below
// in a child process, skipped otherwise.
TEST(PeerContextChild, ServesUntilKilled)
{
    // Only the restart test sets this variable, in its child process.
    const char* address = std::getenv("QM_PEER_CHILD_ADDRESS");
    if (!address)
        GTEST_SKIP() << "runs only as the child of ServerKilledHardLeavesAFileThatDoesNotBlockTheNext";
    std::unique_ptr<Peer::Context> server;
    ASSERT_EQ(Result::kHandled, Peer::createContext(server, serverConfig(address)));
    // pause returns after a handled signal, hence the loop. The server's destructor is not reached
    // when the process is killed, which is what leaves the socket file behind.
    for (;;)
        ::pause();
}

TEST(PeerContextRestart, ServerKilledHardLeavesAFileThatDoesNotBlockTheNext)
{
    IPC::Testing::SocketFolder folder;
    const std::string address = folder.address("varn");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child replaces itself with a fresh run of this program, limited to the serving test.
    // _exit is reached only if execl fails, and it leaves without running the parent's exit
    // handlers in the forked copy.
    if (child == 0)
    {
        ::setenv("QM_PEER_CHILD_ADDRESS", address.c_str(), 1);
        ::execl("/proc/self/exe", "remote_tests", "--gtest_filter=PeerContextChild.ServesUntilKilled",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The socket file appearing is the sign that the child has started; the deadline keeps a child
    // that failed to start from blocking the test.
    const auto giveUp = std::chrono::steady_clock::now() + IPC::Testing::kDeadline;
    while (!std::filesystem::exists(folder.file("varn")) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    {
        Requester requester(address);
        // The result is stored and checked only after the child is killed and reaped, because a
        // failing ASSERT returns at once and would leave the child running.
        const bool answered =
            describeBind(requester.ask(DTOIPC::Testing::bindRemote(1, false))) == "1001/kept";
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(answered) << "the child served";
    }
    ASSERT_TRUE(std::filesystem::exists(folder.file("varn"))) << "a killed server leaves its socket file";

    Testing::PublishedBackend published;
    std::unique_ptr<Peer::Context> server;
    ASSERT_EQ(Result::kHandled, Peer::createContext(server, serverConfig(address)));
    Requester requester(address);
    // The new server took over the address despite the leftover file, and its ids start again at
    // 1001.
    EXPECT_EQ("1001/kept", describeBind(requester.ask(DTOIPC::Testing::bindRemote(1, false))));
    Peer::destroyContext(server);
    EXPECT_EQ(nullptr, server);
}

} // namespace
} // namespace Quelmarsh::Zentrome
