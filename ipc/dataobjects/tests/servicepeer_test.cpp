/*
 * Tests the service host, which binds objects on request and routes calls to them, and the Peer,
 * which combines a server with connections to other servers. Requests come mostly from a raw
 * requester, so answers can be checked byte for byte or as short texts. Ids and answer positions
 * follow from the order of requests in a test; adding or moving a request shifts the numbers
 * expected after it. The last test runs the host in a second process and talks to it from this
 * one.
 */
#include "ipc/dataobjects/peer.h"
#include "ipc/dataobjects/servicedispatch.h"
#include "ipc/dataobjects/servicepeercontext.h"
#include "ipc/dataobjects/tests/server_testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;

// A test host configured on the address with its receive loop running.
std::unique_ptr<TestHost> hostOn(const std::string& address)
{
    // A failed configure marks the test as failed but still returns the host, so callers never get
    // a null pointer.
    auto host = std::make_unique<TestHost>();
    EXPECT_EQ(host->configure(serverConfig(address)), Result::kHandled);
    return host;
}

// "ERROR: service not found" as a remote response without a value, byte for byte.
const Bytes kNotFound =
    codedHeader("DTOIPC::Remote::Response") + le<uint32>(24) + "ERROR: service not found" + Bytes{0x01};

TEST(ServicePeerContext, BindsServiceObjectsUnderGrowingIdsAndDropsThem)
{
    SocketFolder folder;
    auto host = hostOn(folder.address("h"));
    Requester requester(folder.address("h"));

    struct Step
    {
        Core::AnyObject request;
        std::string answer;
    };
    // Order matters, since each step builds on the bindings before it. Bound objects get 1001,
    // 1002 and so on, and dropping 1001 does not free its number: the next bind gets 1003. A drop
    // is answered with the requested id even if nothing was bound there, while an unknown broker
    // gives id 0.
    const Step steps[] = {
        {bindRemote(TestHost::kBroker, false), "1001/kept"},
        {bindRemote(TestHost::kBroker, false), "1002/kept"},
        {bindRemote(1001, true), "1001/drop"},
        {bindRemote(TestHost::kBroker, false), "1003/kept"},
        {bindRemote(7, false), "0/drop"},    // no service type under that broker
        {bindRemote(555, true), "555/drop"}, // nothing bound under that id
    };
    for (const Step& step : steps)
        EXPECT_EQ(describeBind(requester.ask(step.request)), step.answer);

    // The host is stopped before this thread looks into the map, which bind requests fill and
    // empty while it serves. Stopping keeps the bindings, so 1002 and 1003 are still found.
    host->stop();
    EXPECT_EQ(host->services().find(1001), nullptr);
    ASSERT_NE(host->services().find(1002), nullptr);
    EXPECT_EQ(host->services().find(1002)->id(), 1002U);
    EXPECT_NE(host->services().find(1003), nullptr);
    EXPECT_EQ(host->services().find(1004), nullptr);
}

TEST(ServicePeerContext, RoutesCallsToBoundObjectsAndRefusesEverythingElse)
{
    SocketFolder folder;
    auto host = hostOn(folder.address("h"));
    Requester requester(folder.address("h"));
    // The two binds create objects 1001 and 1002; the calls below go to the second, so routing by
    // id is what gets tested.
    requester.ask(bindRemote(TestHost::kBroker, false));
    requester.ask(bindRemote(TestHost::kBroker, false));

    EXPECT_EQ(describeResponse(requester.ask(remoteCall(1002, "tune"))), "1002:tune");
    EXPECT_EQ(describeBind(requester.ask(bindRemote(1002, true))), "1002/drop");

    requester.send(remoteCall(1002, "gone"));
    // Two binds, one call and one drop have taken positions 1 to 4, so this answer is the fifth.
    // The id was valid until the drop, and the late call gets the same answer as one for an id
    // never bound.
    EXPECT_EQ(requester.answer(5), kNotFound);
    requester.send(typed("DTOIPC::GetStatistics", GetStatistics{true}));
    // A request that is not a remote call ends in the same not-found answer, and the Ping after it
    // shows that the host goes on serving.
    EXPECT_EQ(requester.answer(6), kNotFound);
    EXPECT_EQ(as<Ping>(requester.ask(ping("alive"))).response, "alive");
}

TEST(ServicePeerContext, TheDispatchAnswersNotHandledForAnUnboundCall)
{
    ServiceMap services;
    Handler dispatch = Net::makeServiceDispatch(services);
    Core::AnyObject call = remoteCall(1001, "x");
    Core::AnyObject answer;
    // The result says not handled, yet the answer is filled in as well; a caller has to look at
    // both.
    EXPECT_EQ(dispatch(call, answer), Result::kNotHandled);
    EXPECT_EQ(encode(answer).bytes, kNotFound);

    // Added after the dispatch was made and still found by the next call, so the dispatch works on
    // this very map and looks the id up on each call. The map has to outlive it.
    services.add(1001, std::make_unique<TestService>(1001));
    // Emptied so that the not-found answer from the first call cannot pass for the result of the
    // second.
    answer = Core::AnyObject();
    EXPECT_EQ(dispatch(call, answer), Result::kHandled);
    EXPECT_EQ(describeResponse(answer), "1001:x");
}

TEST(ServicePeerContext, DestroyingTheContextDestroysEachBoundObjectOnce)
{
    SocketFolder folder;
    // The counters cover the whole process and other tests raise them too, so only the differences
    // are compared.
    const int madeBefore = TestService::made();
    const int destroyedBefore = TestService::destroyed();
    {
        auto host = hostOn(folder.address("h"));
        Requester requester(folder.address("h"));
        requester.ask(bindRemote(TestHost::kBroker, false));
        requester.ask(bindRemote(TestHost::kBroker, false));
        // Both objects are still bound when the block ends, so it is the host's destructor that
        // has to destroy them.
        EXPECT_FALSE(host->services().isEmpty());
    }
    EXPECT_EQ(TestService::made() - madeBefore, 2);
    EXPECT_EQ(TestService::destroyed() - destroyedBefore, 2);
}

TEST(ServicePeerContext, AFailedOpenLeavesTheContextClosedAndDestructible)
{
    SocketFolder folder;
    Server first;
    ASSERT_EQ(first.createAndOpen(serverConfig(folder.address("h"))), Result::kHandled);
    TestHost host;
    // The address is already taken by the first server, so configure fails. The peer still has a
    // server object that can be asked for its state, and the host is destroyed normally at the end
    // of the test.
    EXPECT_EQ(host.configure(serverConfig(folder.address("h"), false, false)), Result::kFailed);
    EXPECT_FALSE(host.peer().server()->isOpen());
}

TEST(Peer, NewGroupIdsComeFromOneCounterAbove9999)
{
    SocketFolder folder;
    Peer first;
    Peer second;
    // Neither peer is opened; the group id is already settled when the server is created.
    first.createServer(folder.address("a"), Peer::kNewGroupId);
    second.createServer(folder.address("b"), Peer::kNewGroupId);
    const int32 firstId = first.server()->config()->groupId;
    const int32 secondId = second.server()->config()->groupId;
    EXPECT_GT(firstId, 9999);
    // Only the order is checked, not a distance of one. The ids come from two separate peers, so a
    // counter kept per peer would give equal values and fail here. An id passed in explicitly,
    // such as 42 below, is taken as it is.
    EXPECT_GT(secondId, firstId);

    Peer given;
    given.createServer(folder.address("c"), 42);
    EXPECT_EQ(given.server()->config()->groupId, 42);
}

TEST(Peer, ConnectionsAreFoundByAddressAndShareTheServersGroup)
{
    SocketFolder folder;
    Server remote;
    remote.createAndOpen(serverConfig(folder.address("r")));
    Peer peer;
    peer.createServer(folder.address("own"), Peer::kNewGroupId);
    const int32 groupId = peer.server()->config()->groupId;

    EXPECT_EQ(peer.connectTo(folder.address("r")), Result::kHandled);
    EXPECT_EQ(peer.connectTo(folder.address("r")), Result::kHandled); // no second connection
    ASSERT_NE(peer.findConnection(folder.address("r")), nullptr);
    // The connection joins the group of the peer's own server, so that both can be received
    // together.
    EXPECT_EQ(peer.findConnection(folder.address("r"))->groupId(), groupId);
    EXPECT_TRUE(peer.isConnected(folder.address("r")));
    EXPECT_FALSE(peer.hasConnection(folder.address("other")));
    // Setting a callback for an unknown address fails and does not create a connection.
    EXPECT_FALSE(peer.setResponseCallback(folder.address("other"), {}));

    EXPECT_EQ(peer.disconnect(folder.address("r")), Result::kHandled);
    EXPECT_FALSE(peer.isConnected(folder.address("r")));
    // Disconnecting closes the connection but keeps its entry; only removeConnection takes it out,
    // and a second removal finds nothing and reports false.
    EXPECT_TRUE(peer.hasConnection(folder.address("r")));
    EXPECT_TRUE(peer.removeConnection(folder.address("r")));
    EXPECT_FALSE(peer.removeConnection(folder.address("r")));
}

// The remote server's handler makes a third party send the peer a request before it
// answers. The peer holds its server meanwhile, so that request is handled only after the
// answer's callback has run.
TEST(Peer, SendAndWaitRunsTheCallbackAndHandlesHeldRequestsAfterwards)
{
    SocketFolder folder;
    Peer peer;
    // Dedicated, because a reply server refuses to hold requests, and without a receive loop, so
    // that the handler and the callback both run on this thread and events needs no lock.
    ConnectionConfig own = serverConfig(folder.address("own"), true, false);
    own.groupId = Peer::kNewGroupId;
    peer.createServer(own);
    std::vector<std::string> events; // all on this thread
    peer.setRequestHandler(
        [&](Core::AnyObject& request, Core::AnyObject& answer)
        {
            events.push_back("request " + describe(request));
            answer = str("ok");
            return Result::kHandled;
        });
    ASSERT_EQ(peer.open(), Result::kHandled);

    // Declared before the remote server, whose handler uses it, so it is destroyed after it. The
    // handler sends from the remote's loop while this thread is inside sendAndWait; this thread
    // uses it again only after that call has returned.
    Requester third(folder.address("own"), IPC::kDedicated);
    Server remote;
    remote.createAndOpen(serverConfig(folder.address("remote")),
                         [&](Core::AnyObject& request, Core::AnyObject& answer)
                         {
                             third.send(str("meanwhile"));
                             // Answer only once the request waits in the peer's queue.
                             EXPECT_TRUE(eventually([&] { return peer.server()->heldCount() == 1; }));
                             answer = str(("answer to " + describe(request)).c_str());
                             return Result::kHandled;
                         });

    // The question makes the remote's handler run, which has "meanwhile" sent to the peer and
    // waits until it is held there. Then "answer to question" comes back and the callback runs,
    // and only when the hold is released does the request handler see "meanwhile".
    const Result sent = peer.sendAndWait(folder.address("remote"), str("question"),
                                         [&](Core::AnyObject&, Core::AnyObject& answer)
                                         {
                                             events.push_back("callback " + describe(answer));
                                             return Result::kHandled;
                                         });
    EXPECT_EQ(sent, Result::kHandled);
    EXPECT_EQ(events, (std::vector<std::string>{"callback answer to question", "request meanwhile"}));
    // The held request was answered once it was handled, and the answer went back to the endpoint
    // it came from.
    EXPECT_EQ(describe(third.decoded(1)), "ok");
    EXPECT_FALSE(peer.isConnected(folder.address("remote"))); // made for the call, closed again
    EXPECT_FALSE(peer.server()->isHolding());
}

TEST(Peer, SendAndWaitFromAReplyServerFailsWithoutSending)
{
    SocketFolder folder;
    Calls calls;
    Server remote;
    remote.createAndOpen(serverConfig(folder.address("remote")), calls.handler());
    Peer peer;
    peer.createServer(folder.address("own"), Peer::kNewGroupId);
    ASSERT_EQ(peer.open(), Result::kHandled);

    // The peer's own server is a plain reply server here, so the call fails early: no connection
    // is made, and the remote sees no request within the 50 it is given.
    EXPECT_EQ(peer.sendAndWait(folder.address("remote"), str("question")), Result::kFailed);
    EXPECT_FALSE(peer.hasConnection(folder.address("remote")));
    EXPECT_FALSE(remote.joinRequest(50));
    EXPECT_TRUE(calls.list().empty());
}

TEST(Peer, MakeServesWithTheHandlerOnItsReceiveLoop)
{
    SocketFolder folder;
    auto peer = Peer::make(
        folder.address("p"),
        [](Core::AnyObject&, Core::AnyObject& answer)
        {
            answer = str("made");
            return Result::kHandled;
        },
        50, Peer::kNewGroupId);
    // The loop is already running when make returns, so the requester can be answered without a
    // separate open.
    EXPECT_TRUE(peer->isLoopRunning(IPC::MessageEndpointGroup::kReceiveLoop));
    Requester requester(folder.address("p"));
    EXPECT_EQ(describe(requester.ask(str("x"))), "made");
    // Bind requests do not go to the request handler, which would have answered "made"; without a
    // bind handler they are refused.
    EXPECT_EQ(describeBind(requester.ask(bindRemote(1, false))), "0/drop");
}

// The server runs in a freshly executed copy of this test binary; the client here binds,
// calls, drops and finally asks the server to close, after which the child checks that the
// call's text arrived.
TEST(ServicePeerDeathTest, AServerInAnotherProcessAnswersBindCallAndDrop)
{
    // In this style googletest starts the binary again and runs this test from the top in the
    // child, so everything before EXPECT_EXIT executes in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static SocketFolder folder; // made again in the child: the address travels in the environment
    const bool isChild = !GTEST_FLAG_GET(internal_run_death_test).empty();
    // Set in the parent only, and before the child is started, so that the child inherits it. The
    // child's own folder has a different path, and an address built from it would not be the one
    // the client uses.
    if (!isChild) ::setenv("QM_SERVICE_PEER_ADDRESS", folder.address("cross").c_str(), 1);
    const std::string address = std::getenv("QM_SERVICE_PEER_ADDRESS");

    std::vector<std::string> answers;
    std::thread client;
    // The client runs only in the parent and starts before the server exists, as EXPECT_EXIT
    // blocks this thread until the child has ended.
    if (!isChild)
        client = std::thread(
            [&]
            {
                Requester requester(address);
                answers.push_back(describeBind(requester.ask(bindRemote(TestHost::kBroker, false))));
                answers.push_back(describeResponse(requester.ask(remoteCall(1001, "over the wall"))));
                answers.push_back(describeBind(requester.ask(bindRemote(1001, true))));
                answers.push_back(describe(requester.ask(typed("DTOIPC::Escape", Escape{true}))));
            });

    auto serve = [&]
    {
        TestHost host;
        IPC::Testing::childCheck(host.configure(serverConfig(address)) == Result::kHandled, 2);
        // Waits for the client's Escape, its last request; by then the bind, the call and the drop
        // have been answered. The limit keeps the child from waiting forever if the client fails.
        IPC::Testing::childCheck(host.peer().joinShutdown(20000), 3);
        host.stop();
        IPC::Testing::childCheck(TestService::lastCall() == "over the wall", 4);
        IPC::Testing::childCheck(host.services().isEmpty(), 5);
        // Exiting does not run the destructors of locals such as the host, so stop has to end the
        // serving first. The map is empty at this point because the client dropped 1001, the only
        // object it bound.
        std::exit(0);
    };
    EXPECT_EXIT(serve(), testing::ExitedWithCode(0), "");
    // Only the parent gets here, since the child leaves inside EXPECT_EXIT. The answers belong to
    // the client thread until it is joined.
    client.join();
    EXPECT_EQ(answers, (std::vector<std::string>{"1001/kept", "1001:over the wall", "1001/drop", "bool"}));
}

} // namespace
} // namespace Quelmarsh::DTOIPC
