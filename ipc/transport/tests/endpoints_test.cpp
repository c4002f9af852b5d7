/*
 * Exercises the message endpoints over real ipc socket files: delivery, logging, time-outs,
 * closing, file ownership and failed binds. A case makes its addresses in a SocketFolder, opens
 * endpoints through the message system or directly with openAsyncEndpoint, sends text and compares
 * what a RecordingReceiver collected. Endpoints of the message system are received for by group,
 * so a case that watches both sides takes a group for each. The log cases take a mark first, run a
 * step and compare the lines since that mark, filtered by ownLines because the log is shared
 * between cases.
 */
#include "ipc/transport/asyncendpoints.h"
#include "ipc/transport/messageendpointproxy.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::IPC
{
namespace
{

using namespace Testing;
using Clock = std::chrono::steady_clock;

std::string number(int32 value)
{
    return std::to_string(value);
}

// Sockets of earlier cases may still be closing on their loops' threads while a case
// reads the log: their closing lines are dropped, those of the case's own sockets kept.
// A closing line before the opening of a socket with its number is an earlier case's:
// nanomsg hands a closed socket's number out again.
std::vector<std::string> ownLines(const std::vector<std::string>& lines,
                                  const std::vector<std::string>& sockets)
{
    // The space or parenthesis after the number belongs to the match: without it socket 1 would
    // also claim the lines of socket 12.
    const auto namesSocket = [](const std::string& line, const std::string& socket)
    {
        return line.find("(socket: " + socket + " ") != std::string::npos ||
               line.find("(id: " + socket + ")") != std::string::npos;
    };
    const auto opens = [](const std::string& line, const std::string& socket)
    { return line.starts_with("nanomsg - openSocket ") && line.ends_with("[ret: " + socket + "]\n"); };
    std::vector<std::string> kept;
    for (auto line = lines.begin(); line != lines.end(); ++line)
    {
        const bool closing = line->starts_with("nanomsg - shutdownEndpoint (socket: ") ||
                             line->starts_with("nanomsg - closeSocket (id: ");
        // For socket 3, the lines "closeSocket (id: 3)", "openSocket ... [ret: 3]", "closeSocket
        // (id: 3)" keep the last two: the first close has an opening of 3 after it, the last has
        // none. The search starts at line + 1, which is the end for the last line and then finds
        // nothing.
        const bool own = std::ranges::any_of(
            sockets,
            [&](const std::string& socket)
            {
                return namesSocket(*line, socket) &&
                       std::none_of(line + 1, lines.end(), [&](const std::string& later) { return opens(later, socket); });
            });
        // Lines other than closing ones are kept whichever socket they name, so a case still sees
        // an unexpected extra operation.
        if (!closing || own) kept.push_back(*line);
    }
    return kept;
}

mode_t permissionsOf(const std::string& path)
{
    struct stat status;
    // The answer for a missing file has bits outside 0777, so it can equal no real result and a
    // comparison with expected permissions fails.
    if (::lstat(path.c_str(), &status) != 0) return 07777;
    return status.st_mode & 0777;
}

TEST(MessageEndpoint, PairEndpointsTalkBothWaysOverPrivateSocketFiles)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    // With a group for each side, a receive for one group does not take the message meant for the
    // other receiver.
    const int32 binderGroup = system.newGroupId();
    const int32 connectorGroup = system.newGroupId();
    auto binder = system.createEndpoint(endpointConfig(kPair, 1, folder.address("a"), binderGroup));
    auto connector = system.createEndpoint(endpointConfig(kPair, 0, folder.address("a"), connectorGroup));
    ASSERT_TRUE(binder && connector);

    // A binding pair has two socket files, the address itself and the one with ".sec" added; both
    // must be closed to other users before any message passes.
    EXPECT_EQ(permissionsOf(folder.file("a")), 0600u);
    EXPECT_EQ(permissionsOf(folder.file("a.sec")), 0600u);

    RecordingReceiver atBinder;
    RecordingReceiver atConnector;
    binder->setReceiver(&atBinder);
    connector->setReceiver(&atConnector);
    // Both messages are sent before either side receives, so each direction has to hold its
    // message without help from the other.
    ASSERT_TRUE(sendText(*connector, "to the binder"));
    ASSERT_TRUE(sendText(*binder, "to the connector"));
    ASSERT_TRUE(receiveUntil(system, binderGroup, atBinder, 1));
    ASSERT_TRUE(receiveUntil(system, connectorGroup, atConnector, 1));
    EXPECT_EQ(atBinder.received(), std::vector<std::string>{"to the binder"});
    EXPECT_EQ(atConnector.received(), std::vector<std::string>{"to the connector"});
}

TEST(MessageEndpoint, TypesAnswerTheirNumberAndUnknownTypesMakeNothing)
{
    SocketFolder folder;
    // Each type gets an address of its own, so no bind depends on the endpoint of the round before
    // having let go of its file.
    for (int32 type = 0; type <= 6; ++type)
    {
        auto endpoint =
            NanoMsg::openAsyncEndpoint(endpointConfig(type, 1, folder.address("t" + number(type))));
        ASSERT_TRUE(endpoint) << type;
        EXPECT_EQ(endpoint->type(), type);
    }
    // These are the neighbours of the valid range 0 to 6, one above it and one below.
    EXPECT_FALSE(NanoMsg::openAsyncEndpoint(endpointConfig(7, 1, folder.address("t7"))));
    EXPECT_FALSE(NanoMsg::openAsyncEndpoint(endpointConfig(-1, 1, folder.address("t8"))));
}

TEST(MessageEndpoint, RequestAndReplyRoundTripsSendOnlyTheNewMessage)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 serverGroup = system.newGroupId();
    const int32 clientGroup = system.newGroupId();
    auto reply = system.createEndpoint(endpointConfig(kReply, 1, folder.address("r"), serverGroup));
    auto request = system.createEndpoint(endpointConfig(kRequest, 0, folder.address("r"), clientGroup));
    RecordingReceiver atServer;
    RecordingReceiver atClient;
    reply->setReceiver(&atServer);
    request->setReceiver(&atClient);
    // The server answers from within its receiver with "re:" and the first three characters, which
    // ties each answer to its request: fifty times L gives "re:LLL", and "0123456789" gives
    // "re:012".
    atServer.onEach = [&](const std::string& text) { sendText(*reply, "re:" + text.substr(0, 3)); };

    // The long request goes first so that leftovers would show: if the second send kept the old
    // length or bytes, the server would read more than the ten characters "0123456789".
    const std::string longRequest(50, 'L');
    ASSERT_TRUE(sendText(*request, longRequest, 64));
    ASSERT_TRUE(receiveUntil(system, serverGroup, atServer, 1));
    ASSERT_TRUE(receiveUntil(system, clientGroup, atClient, 1));

    ASSERT_TRUE(sendText(*request, "0123456789")); // beginMessage(0) after the longer one
    // The count is a total since the receiver was made, so the second round waits for 2, not for 1
    // more.
    ASSERT_TRUE(receiveUntil(system, serverGroup, atServer, 2));
    ASSERT_TRUE(receiveUntil(system, clientGroup, atClient, 2));

    EXPECT_EQ(atServer.received(), (std::vector<std::string>{longRequest, "0123456789"}));
    EXPECT_EQ(atClient.received(), (std::vector<std::string>{"re:LLL", "re:012"}));
}

// A request that replaces an unanswered one leaves on a new connection, so the late
// answer to the first goes nowhere: the request socket never takes an answer it would
// have to drop (nanomsg frees a dropped answer's bytes again when the socket closes).
TEST(MessageEndpoint, ARequestReplacingAnUnansweredOneGetsOnlyItsOwnAnswer)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 clientGroup = system.newGroupId();
    // A bare nanomsg socket plays the server, so that the case itself decides when a request is
    // taken and when it is answered.
    const int server = nn_socket(AF_SP, NN_REP);
    ASSERT_GE(server, 0);
    ASSERT_GE(nn_bind(server, folder.address("q").c_str()), 0);
    // Without a time-out a lost request would hang the case; with it nn_recv fails after five
    // seconds, takeRequest answers an empty text and the comparison fails.
    int timeout = 5000;
    ASSERT_EQ(nn_setsockopt(server, NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout), 0);
    auto request = system.createEndpoint(endpointConfig(kRequest, 0, folder.address("q"), clientGroup));
    RecordingReceiver atClient;
    request->setReceiver(&atClient);
    const auto takeRequest = [&]
    {
        char* data = nullptr;
        // With NN_MSG nanomsg allocates the buffer itself, so the text is copied out first and the
        // buffer then goes back through nn_freemsg.
        const int size = nn_recv(server, &data, NN_MSG, 0);
        std::string text = size > 0 ? std::string(data, std::size_t(size)) : std::string();
        if (data) nn_freemsg(data);
        return text;
    };
    const std::string first(40, '1'), second(40, '2'); // long enough to live in a chunk of their own
    const std::string lateAnswer(40, 'a'), answer(40, 'b');

    ASSERT_TRUE(sendText(*request, first));
    ASSERT_EQ(takeRequest(), first);
    ASSERT_TRUE(sendText(*request, second));
    // The order matters: a reply socket answers the request it took last, so this must go out
    // before the second request is taken. At this point it still answers the first one.
    ASSERT_EQ(nn_send(server, lateAnswer.data(), lateAnswer.size(), 0), int(lateAnswer.size()));
    ASSERT_EQ(takeRequest(), second);
    // One connection for each request shows that the second did not reuse the first one's socket.
    EXPECT_EQ(nn_get_statistic(server, NN_STAT_ACCEPTED_CONNECTIONS), 2u);
    ASSERT_EQ(nn_send(server, answer.data(), answer.size(), 0), int(answer.size()));
    ASSERT_TRUE(receiveUntil(system, clientGroup, atClient, 1));
    // One answer has arrived, and a further wait of 100 ms must time out: a late answer that
    // slipped through would end this wait or stand in the list below.
    EXPECT_EQ(system.receive(clientGroup, 100), kTimeout);
    EXPECT_EQ(atClient.received(), std::vector<std::string>{answer});

    // Replaced once more before the server answered, then closed: nothing of the old
    // sockets is left to free twice.
    ASSERT_TRUE(sendText(*request, first));
    ASSERT_EQ(takeRequest(), first);
    ASSERT_TRUE(sendText(*request, second));
    ASSERT_EQ(nn_send(server, lateAnswer.data(), lateAnswer.size(), 0), int(lateAnswer.size()));
    ASSERT_EQ(takeRequest(), second);
    // The endpoint closes while its second request is still unanswered, after a replacement has
    // already retired a socket.
    request->close();
    EXPECT_EQ(nn_close(server), 0);
}

TEST(MessageEndpoint, LogsEverySocketOperationOfARequestEndpoint)
{
    TransportLog& log = TransportLog::installed();
    SocketFolder folder;
    const std::string address = folder.address("q");
    // The mark comes before the opening, because creating the endpoint already logs. The socket's
    // number is known only afterwards, so the expected lines are built from it.
    const std::size_t mark = log.mark();
    auto endpoint = NanoMsg::openAsyncEndpoint(endpointConfig(kRequest, 0, address));
    const std::string socket = number(endpoint->sendSocket());
    // A request endpoint sends and receives on one socket, so a single number is enough for the
    // filter.
    EXPECT_EQ(endpoint->receiveSocket(), endpoint->sendSocket());
    EXPECT_EQ(ownLines(log.since(mark), {socket}),
              (std::vector<std::string>{
                  "nanomsg - openSocket (type: 48) nn_socket [ret: " + socket + "]\n",
                  "nanomsg - configureSocketSend [res: 0]\n",
                  "nanomsg - configureSocketSend [res: 0]\n",
                  "nanomsg - connectEndpoint (socketId: " + socket + " address: " + address + ")\n",
                  "nanomsg - setReceiveOpt [res: 0]\n",
                  "nanomsg - setReceiveOpt [res: 0]\n",
                  "nanomsg - setReceiveOpt [res: 0]\n",
                  "nanomsg - setReceiveOpt [res: 0]\n",
                  "nanomsg - setSendOpt [res: 0]\n",
                  "nanomsg - setSendOpt [res: 0]\n",
                  "nanomsg - setSendOpt [res: 0]\n",
                  "nanomsg - setResendOpt [res: 0]\n",
              }));

    int32 interval = 0;
    std::size_t size = sizeof(interval);
    ASSERT_EQ(nn_getsockopt(endpoint->sendSocket(), NN_REQ, NN_REQ_RESEND_IVL, &interval, &size), 0);
    // The interval is the largest 32-bit value in milliseconds, nearly 25 days, so in practice
    // nanomsg does not resend a request by itself.
    EXPECT_EQ(interval, 2147483647);

    std::size_t step = log.mark();
    EXPECT_TRUE(endpoint->setReceiveTimeoutOpt(500));
    // Setting the value that is already in force answers false and touches no socket, which is why
    // the two calls leave a single line.
    EXPECT_FALSE(endpoint->setReceiveTimeoutOpt(500));
    EXPECT_EQ(ownLines(log.since(step), {socket}),
              std::vector<std::string>{"nanomsg - setReceiveTimeoutOpt [res: 0]\n"});

    step = log.mark();
    endpoint->close();
    const std::vector<std::string> closing = ownLines(log.since(step), {socket});
    ASSERT_EQ(closing.size(), 2u);
    // The endpoint number that nanomsg gave is not known here, so only the start of the line is
    // compared; rfind with position 0 matches nowhere but at the start.
    EXPECT_EQ(closing[0].rfind("nanomsg - shutdownEndpoint (socket: " + socket + " endpoint: ", 0), 0u);
    EXPECT_EQ(closing[1], "nanomsg - closeSocket (id: " + socket + ") nn_close [ret: 0]\n");
    EXPECT_TRUE(endpoint->isClosed());
    EXPECT_EQ(endpoint->sendSocket(), -1);

    // Closing twice is allowed, and the second close must not reach nanomsg, where the number may
    // already belong to another socket.
    step = log.mark();
    endpoint->close();
    EXPECT_TRUE(ownLines(log.since(step), {socket}).empty());
}

TEST(MessageEndpoint, BindingPairLogsBothAddressesAndFailedOptions)
{
    TransportLog& log = TransportLog::installed();
    SocketFolder folder;
    const std::string address = folder.address("p");
    EndpointConfig config = endpointConfig(kPair, 1, address);
    config.options.receiveBufferSize = 0; // refused by the library
    const std::size_t mark = log.mark();
    auto endpoint = NanoMsg::openAsyncEndpoint(config);
    // A pair endpoint has separate sockets for sending and receiving, and the filter needs both
    // numbers.
    const std::string send = number(endpoint->sendSocket());
    const std::string receive = number(endpoint->receiveSocket());
    // The receiving socket binds the plain address and the sending one the address with ".sec".
    // The refused buffer size adds an error line after its own result, and the options after it
    // are still set: one failure does not end the set-up.
    EXPECT_EQ(ownLines(log.since(mark), {send, receive}),
              (std::vector<std::string>{
                  "nanomsg - openSocket (type: 16) nn_socket [ret: " + send + "]\n",
                  "nanomsg - openSocket (type: 16) nn_socket [ret: " + receive + "]\n",
                  "nanomsg - bindEndpoint (socketId: " + receive + " address: " + address + ")\n",
                  "nanomsg - configureSocketSend [res: 0]\n",
                  "nanomsg - configureSocketSend [res: 0]\n",
                  "nanomsg - bindEndpoint (socketId: " + send + " address: " + address + ".sec)\n",
                  "nanomsg - setReceiveOpt [res: 0]\n",
                  "nanomsg - setReceiveOpt [res: 0]\n",
                  "nanomsg - setReceiveOpt [res: -1]\n",
                  "nanomsg - setReceiveOpt error: Invalid argument\n",
                  "nanomsg - setReceiveOpt [res: 0]\n",
                  "nanomsg - setSendOpt [res: 0]\n",
                  "nanomsg - setSendOpt [res: 0]\n",
                  "nanomsg - setSendOpt [res: 0]\n",
              }));

    const std::size_t subMark = log.mark();
    auto sub = NanoMsg::openAsyncEndpoint(endpointConfig(kSub, 0, folder.address("s")));
    const auto subLines =
        ownLines(log.since(subMark), {number(sub->sendSocket()), number(sub->receiveSocket())});
    ASSERT_GE(subLines.size(), 2u);
    // The subscription comes straight after the opening, since a nanomsg subscriber without one
    // receives nothing.
    EXPECT_EQ(subLines[1], "nanomsg - setSubsribeAllOpt [res: 0]\n");
}

TEST(MessageEndpoint, SubReceivesEveryMessageOfPubAndSendsNothing)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 subGroup = system.newGroupId();
    auto pub = system.createEndpoint(endpointConfig(kPub, 1, folder.address("ps")));
    auto sub = system.createEndpoint(endpointConfig(kSub, 0, folder.address("ps"), subGroup));
    RecordingReceiver atSub;
    sub->setReceiver(&atSub);

    // A subscriber misses what is published before it is connected.
    const auto giveUp = Clock::now() + kDeadline;
    // Probes are repeated until one gets through, which proves the connection; a fixed sleep could
    // be too short on a busy machine. The result of each send is ignored because early probes may
    // find no subscriber.
    while (atSub.count() == 0 && Clock::now() < giveUp)
    {
        sendText(*pub, "probe");
        system.receive(subGroup, 20);
    }
    ASSERT_GT(atSub.count(), 0u);
    std::vector<std::string> published;
    // The connection stands by now, so each of these must arrive, and in this order.
    for (int i = 0; i < 20; ++i)
    {
        published.push_back("m" + number(i));
        ASSERT_TRUE(sendText(*pub, published.back()));
    }
    std::vector<std::string> received;
    // The deadline was set before the probing, so both loops share it and the case as a whole
    // stays bounded.
    while (received.size() < published.size() && Clock::now() < giveUp)
    {
        system.receive(subGroup, 100);
        // The receiver's list holds everything since the start, so the result is built anew each
        // round. Probes still under way when the first one arrived can turn up among the real
        // messages and are left out.
        received.clear();
        for (const std::string& text : atSub.received())
            if (text != "probe") received.push_back(text);
    }
    EXPECT_EQ(received, published);

    // Refused, not retried: well short of the minute a retrying send keeps at it.
    const auto before = Clock::now();
    // A subscriber's socket cannot send, so trying again could not help.
    EXPECT_FALSE(sendText(*sub, "upstream"));
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
}

TEST(MessageEndpoint, EmptyMessagesAreNotDelivered)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 group = system.newGroupId();
    auto binder = system.createEndpoint(endpointConfig(kDedicated, 1, folder.address("e"), group));
    auto connector = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("e")));
    RecordingReceiver received;
    binder->setReceiver(&received);

    EXPECT_FALSE(sendText(*connector, "")); // goes out, but no byte of it
    ASSERT_TRUE(sendText(*connector, "x"));
    // Had the empty message been delivered it would have come first, since it was sent first, and
    // the list would begin with "" instead of "x".
    ASSERT_TRUE(receiveUntil(system, group, received, 1));
    EXPECT_EQ(received.received(), std::vector<std::string>{"x"});
}

TEST(MessageEndpoint, ReceiveWaitsOnTheSocketAndStopsWhenClosed)
{
    SocketFolder folder;
    EndpointConfig config = endpointConfig(kDedicated, 1, folder.address("w"));
    // Ten seconds are a limit for a failing run only: a message that arrives ends the wait at
    // once.
    config.options.receiveTimeout = 10000;
    auto binder = NanoMsg::openAsyncEndpoint(config);
    auto connector = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 0, folder.address("w")));
    RecordingReceiver received;
    binder->setReceiver(&received);
    // This is the receiver's answer to a flush request, and receive(true) hands it on below; set
    // to true, it can be told apart from the false of a closed endpoint.
    received.flushResult = true;

    ASSERT_TRUE(sendText(*connector, "waited for"));
    EXPECT_TRUE(binder->receive(false));
    EXPECT_EQ(received.received(), std::vector<std::string>{"waited for"});

    binder->close();
    // An ordinary receive on the closed endpoint fails, although its receiver is still set.
    EXPECT_FALSE(binder->receive(false));
    EXPECT_TRUE(binder->receive(true)); // flush requests still reach the receiver
    binder->setReceiver(nullptr);
    // With no receiver left there is nobody to pass the flush to, so the answer falls back to
    // false.
    EXPECT_FALSE(binder->receive(true));
}

TEST(MessageEndpoint, ProxyForwardsWithoutOwning)
{
    SocketFolder folder;
    auto target = NanoMsg::openAsyncEndpoint(endpointConfig(kReply, 1, folder.address("x"), 7));
    {
        // The inner scope ends the proxy's life before the target is looked at again: destroying a
        // proxy must leave the target open.
        MessageEndpointProxy proxy(target.get());
        EXPECT_EQ(proxy.type(), kReply);
        EXPECT_EQ(proxy.groupId(), 7);
        EXPECT_FALSE(proxy.isClosed());
    }
    EXPECT_FALSE(target->isClosed());
    MessageEndpointProxy proxy(target.get());
    // An explicit close is different from destruction: it is forwarded and does close the target.
    proxy.close();
    EXPECT_TRUE(target->isClosed());
}

TEST(MessageEndpoint, SocketPathsOfOtherUsersAreRefused)
{
    // Only root may give a file away, and the check for a foreign owner needs a file that the
    // process does not own.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    TransportLog& log = TransportLog::installed();
    SocketFolder folder;
    const std::string path = folder.file("foreign");
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
    }
    // The new owner only has to differ from the effective user, which is 0 here.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    // The mode differs from the 0600 that a successful bind leaves behind, so the check further
    // down would notice if the refused file had been changed.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string address = "ipc://" + path;

    std::size_t mark = log.mark();
    auto binder = NanoMsg::openAsyncEndpoint(endpointConfig(kReply, 1, address));
    const std::string bindSocket = number(binder->sendSocket());
    auto lines = ownLines(log.since(mark), {bindSocket});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "nanomsg - bindEndpoint (socketId: " + bindSocket + " address: " + address + ")\n");
    EXPECT_EQ(lines[2], "nanomsg - failed to bind endpoint: Permission denied \n");
    EXPECT_EQ(permissionsOf(path), 0644u); // untouched

    mark = log.mark();
    auto connector = NanoMsg::openAsyncEndpoint(endpointConfig(kRequest, 0, address));
    const std::string connectSocket = number(connector->sendSocket());
    lines = ownLines(log.since(mark), {connectSocket});
    // A connecting request endpoint logs its opening and two send settings first, so the
    // connection stands at index 3 and the refusal at 4.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3],
              "nanomsg - connectEndpoint (socketId: " + connectSocket + " address: " + address + ")\n");
    EXPECT_EQ(lines[4], "nanomsg - failed to connect endpoint: Permission denied \n");
}

// A refused bind leaves an endpoint that still exists but reports itself unattached, for
// each socket layout: one socket, and two sockets of which only the second is refused.
TEST(MessageEndpoint, AnEndpointWhoseBindFailedIsNotAttached)
{
    SocketFolder folder;
    auto first = NanoMsg::openAsyncEndpoint(endpointConfig(kReply, 1, folder.address("a")));
    EXPECT_TRUE(first->isAttached());
    // The first endpoint still holds the address, so this bind is refused. The temporary endpoint
    // is asked before it is destroyed at the end of the statement.
    EXPECT_FALSE(NanoMsg::openAsyncEndpoint(endpointConfig(kReply, 1, folder.address("a")))->isAttached());
    // Connecting needs no listener yet.
    EXPECT_TRUE(NanoMsg::openAsyncEndpoint(endpointConfig(kRequest, 0, folder.address("b")))->isAttached());

    // This occupies only the second address of the pair opened next: "p" is free for its receiving
    // socket, "p.sec" is taken for its sending one. One bind out of two is not enough to count as
    // attached.
    auto secondary = NanoMsg::openAsyncEndpoint(endpointConfig(kDedicated, 1, folder.address("p.sec")));
    auto pair = NanoMsg::openAsyncEndpoint(endpointConfig(kPair, 1, folder.address("p")));
    EXPECT_FALSE(pair->isAttached());
    MessageEndpointProxy proxy(first.get());
    EXPECT_TRUE(proxy.isAttached());
}

// Puts the send retry limit back.
struct RetryLimitGuard
{
    // The limit is static and so shared by all endpoints of the process; left changed, it would
    // shorten the sends of later cases.
    explicit RetryLimitGuard(int32 milliseconds) { NanoMsg::AsyncEndpoint::setSendRetryLimit(milliseconds); }
    ~RetryLimitGuard()
    {
        // The default is restored, not the value found before, so guards do not nest. As a
        // destructor this also runs when an ASSERT leaves the case early.
        NanoMsg::AsyncEndpoint::setSendRetryLimit(NanoMsg::AsyncEndpoint::kDefaultSendRetryLimit);
    }
};

// A request socket keeps a request without a peer for resending; a pair socket
// without a peer times out instead.
TEST(MessageEndpoint, SendStopsRetryingAtTheLimitOrWhenClosed)
{
    SocketFolder folder;
    // Nothing binds this address, so no send can find a peer.
    EndpointConfig config = endpointConfig(kDedicated, 0, folder.address("nobody"));
    // One try gives up after 50 ms, so a limit of 300 ms leaves room for several tries, about six
    // at most if they follow each other directly.
    config.options.sendTimeout = 50;
    auto lonely = NanoMsg::openAsyncEndpoint(config);
    {
        RetryLimitGuard limit(300);
        const auto before = Clock::now();
        EXPECT_FALSE(sendText(*lonely, "unheard"));
        const auto took = Clock::now() - before;
        // The lower bound shows that the send went on after its first time-out, the upper one that
        // the lowered limit was obeyed and not the far longer default.
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::seconds(10));
    }

    std::atomic<bool> sending{false};
    // The guard is gone, so the default limit holds again and the close from this thread has to be
    // what ends the send early.
    std::thread closer(
        [&]
        {
            // The flag is raised just before the send begins, so the pause after it is counted
            // from about that moment and not from the start of the thread.
            eventually([&] { return sending.load(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let it retry a while
            lonely->close();
        });
    const auto before = Clock::now();
    sending = true;
    EXPECT_FALSE(sendText(*lonely, "unheard"));
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
    // The thread uses the flag and the endpoint by reference, so it must end before they go out of
    // scope; a thread still joinable when destroyed would also end the whole program.
    closer.join();
}

} // namespace
} // namespace Quelmarsh::IPC
