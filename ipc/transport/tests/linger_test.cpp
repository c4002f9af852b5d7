#include "ipc/transport/asyncendpoints.h"
#include "ipc/transport/lingeringsockets.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nanomsg/reqrep.h>
#include <thread>

namespace Quelmarsh::IPC
{
namespace
{

using namespace Testing;
using NanoMsg::LingeringSockets;

// A linger far longer than any wait of these tests, so that only the peer's going can
// have ended one; the default comes back afterwards.
struct LongLinger
{
    LongLinger() { LingeringSockets::setLinger(120000); }
    ~LongLinger() { LingeringSockets::setLinger(LingeringSockets::kDefaultLinger); }
};

bool lingering(int32 socket)
{
    return LingeringSockets::instance().holds(socket);
}

// The receiver only starts receiving after the sender closed: everything sent must still
// be there. The linger ends as soon as the receiver goes.
TEST(EndpointLinger, CloseRightAfterSendingLosesNothing)
{
    struct Case
    {
        int32 senderType;
        int32 receiverType;
        int count;
    };
    const Case cases[] = {
        {kPair, kPair, 50},
        {kPipe, kPipe, 50},
        {kDedicated, kDedicated, 50},
        {kRequest, kReply, 1}, // a request socket keeps only its latest request
    };
    LongLinger linger;
    IMessageSystem& system = *NanoMsg::messageSystem();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.senderType);
        SocketFolder folder;
        const int32 group = system.newGroupId();
        auto receiver = system.createEndpoint(endpointConfig(c.receiverType, 1, folder.address("l"), group));
        RecordingReceiver received;
        receiver->setReceiver(&received);
        auto sender = NanoMsg::openAsyncEndpoint(endpointConfig(c.senderType, 0, folder.address("l")));
        std::vector<std::string> sent;
        for (int i = 0; i < c.count; ++i)
        {
            sent.push_back("message " + std::to_string(i));
            ASSERT_TRUE(sendText(*sender, sent.back()));
        }

        const int32 socket = sender->sendSocket();
        sender->close();
        EXPECT_TRUE(lingering(socket));
        EXPECT_EQ(sender->sendSocket(), -1);

        ASSERT_TRUE(receiveUntil(system, group, received, sent.size()));
        EXPECT_EQ(received.received(), sent);
        receiver->close();
        EXPECT_TRUE(eventually([&] { return !lingering(socket); }));
    }
}

// A request endpoint that runs a step of the test between its request leaving and its
// send returning.
class RequestEndpointWithSendStep final : public NanoMsg::AsyncEndpoint
{
public:
    int32 type() override { return kRequest; }
    void openSockets() override
    {
        const int32 socket = openSocket(NN_REQ);
        setSockets(socket, socket);
    }
    bool recvRaw(NanoMsg::Message& message) override { return receiveFromSocket(message); }
    int32 sendRaw(const NanoMsg::Message& message) override
    {
        const int32 sent = sendToSocket(message);
        if (sent >= 0 && afterSending) afterSending();
        return sent;
    }

    std::function<void()> afterSending;
};

// An answer proves that the request arrived, so an answered request socket has nothing
// left to wait for and closes at once, also when a fast peer's answer was taken before
// its send returned (a receive loop on another thread can do that).
TEST(EndpointLinger, AnAnsweredRequestSocketClosesWithoutLingering)
{
    LongLinger linger;
    for (const bool answeredDuringSend : {false, true})
    {
        SCOPED_TRACE(answeredDuringSend);
        SocketFolder folder;
        EndpointConfig replyConfig = endpointConfig(kReply, 1, folder.address("r"));
        replyConfig.options.receiveTimeout = 20000; // a lost request fails the test, not hangs it
        auto replier = NanoMsg::openAsyncEndpoint(replyConfig);
        RecordingReceiver requests;
        replier->setReceiver(&requests);

        EndpointConfig requestConfig = endpointConfig(kRequest, 0, folder.address("r"));
        requestConfig.options.receiveTimeout = 20000;
        RequestEndpointWithSendStep requester;
        requester.open(requestConfig);
        RecordingReceiver answers;
        requester.setReceiver(&answers);
        const auto answer = [&]
        {
            ASSERT_TRUE(replier->receive(false));
            ASSERT_TRUE(sendText(*replier, "answer"));
            ASSERT_TRUE(requester.receive(false));
        };
        if (answeredDuringSend) requester.afterSending = answer;

        ASSERT_TRUE(sendText(requester, "request"));
        if (!answeredDuringSend) answer();
        ASSERT_EQ(answers.received(), std::vector<std::string>{"answer"});

        const int32 socket = requester.sendSocket();
        requester.close();
        EXPECT_FALSE(lingering(socket)) << "a peer still connected, yet nothing on its way to it";
    }
}

// A server that closes and binds its address again gets it at once, while the peer of the
// old socket still holds that one open; a client reaches the new socket.
TEST(EndpointLinger, ABindTakesTheAddressOfASocketLingeringOnIt)
{
    LongLinger linger;
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 group = system.newGroupId();
    auto old = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 1, folder.address("b")));
    auto peer = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 0, folder.address("b"), group));
    RecordingReceiver atPeer;
    peer->setReceiver(&atPeer);
    ASSERT_TRUE(sendText(*old, "from the old one"));
    ASSERT_TRUE(receiveUntil(system, group, atPeer, 1));

    const int32 socket = old->sendSocket();
    old->close();
    ASSERT_TRUE(lingering(socket)) << "its peer is still connected";

    const int32 newGroup = system.newGroupId();
    auto renewed = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 1, folder.address("b"), newGroup));
    EXPECT_TRUE(renewed->isAttached());
    EXPECT_FALSE(lingering(socket));
    RecordingReceiver atRenewed;
    renewed->setReceiver(&atRenewed);
    peer->close(); // a pair socket takes one peer at a time, and this one may have come back
    auto newcomer = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 0, folder.address("b")));
    ASSERT_TRUE(sendText(*newcomer, "to the new one"));
    ASSERT_TRUE(receiveUntil(system, newGroup, atRenewed, 1));
    EXPECT_EQ(atRenewed.received(), std::vector<std::string>{"to the new one"});
}

// Only closing the socket wakes a receive that waits on it, so an endpoint with a waiting
// receive does not linger, whatever it sent.
TEST(EndpointLinger, CloseWakesAReceiveWaitingOnASocketThatSent)
{
    LongLinger linger;
    SocketFolder folder;
    auto peer = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 1, folder.address("w")));
    auto waiter = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 0, folder.address("w")));
    ASSERT_TRUE(sendText(*waiter, "sent before waiting"));
    const int32 socket = waiter->receiveSocket();

    std::atomic<bool> returned{false};
    std::thread receiving(
        [&]
        {
            waiter->receive(false); // no time-out: only the close ends it
            returned = true;
        });
    // Close while the receive waits: closing earlier would only test the closed check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waiter->close();
    const bool woken = eventually([&] { return returned.load(); });
    if (!woken) peer->close(); // ends the linger, and with it the receive
    receiving.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(lingering(socket));
}

} // namespace
} // namespace Quelmarsh::IPC
