/*
 * Exercises the proxy RVarn over a real client connection to scripted peers. Connection ties
 * client, binding and proxy together; a peer then records what arrives and returns prepared bytes.
 * RawPeer serves the tests of exact bytes and of a wrong kind of message, while TestPeer can hold
 * answers back, which makes the order of queued calls visible. In the results, wait tells that a
 * call has finished and isKept that it finished with a value, so the tests look at both.
 */
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/tests/client_testsupport.h"
#include "remote/peer/tests/peer_testsupport.h"
#include "remote/remoteinterface.h"
#include "remote/rvarn.h"

#include <gtest/gtest.h>

#include <optional>

namespace Quelmarsh::Zentrome
{
namespace
{

using DTOIPC::Testing::Bytes;
using DTOIPC::Testing::clientConfig;
using DTOIPC::Testing::encode;
using DTOIPC::Testing::operator+;
using Testing::asText;

using Testing::kUnsentWait;
using Testing::kWait;

// The eight bytes after the name are 1001 (0x03E9), low byte first: the object id that Connection
// binds. 0x14 is 20, the length of the name.
const Bytes kCallHeader = Bytes{0x01, 0x14} + "DTOIPC::Remote::Call" + Bytes{0xE9, 0x03, 0, 0, 0, 0, 0, 0};

// Encodes a complete answer from its text and an optional value; without the second argument the
// answer carries an empty AnyObject.
Bytes responseBytes(const char* text, Core::AnyObject value = {})
{
    return encode(DTOIPC::makeRemoteResponse({Core::String(text), std::move(value)})).bytes;
}

// A proxy of object 1001 on a connection to a peer at a private address.
struct Connection
{
    explicit Connection(const std::string& address)
        : client(DTOIPC::Client::open(clientConfig(address))), binding(1001, *client), remote(binding)
    {
    }
    // No answer is handled once the client is closed (closing waits for one being
    // handled), so the proxy and the queue may go.
    ~Connection() { client->close(); }

    // The order of these members matters: binding is built from the client and remote from
    // binding, and destruction runs the other way round.
    std::unique_ptr<DTOIPC::Client> client;
    DTOIPC::RemoteBinding binding;
    RVarn remote;
};

TEST(RVarn, WritesEachCallAsTheExactRemoteCallBytes)
{
    IPC::Testing::SocketFolder folder;
    // This peer gives the same answer to whatever it receives, as only the request bytes matter
    // here.
    Testing::RawPeer peer(folder.address("varn"), [](const std::string&) { return responseBytes(""); });
    Connection connection(folder.address("varn"));

    const auto message = connection.remote.getMessage();
    // Waiting here before the next call fixes the order in which the two requests are received.
    ASSERT_TRUE(message->wait(kWait));
    const auto terminated = connection.remote.terminate(true);
    ASSERT_TRUE(terminated->wait(kWait));

    const auto received = peer.received();
    ASSERT_EQ(2u, received.size());
    // After the header comes the method's index in the remote table, 0x10 for getMessage (16) and
    // 0x0B for terminate (11), then the number of arguments.
    EXPECT_EQ(asText(kCallHeader + Bytes{0x10, 0x00}), received[0]);
    EXPECT_EQ(asText(kCallHeader + Bytes{0x0B, 0x01, 0x01, 0x04} + "bool" + Bytes{0x01}), received[1]);
}

// Answers the server itself never gives, and what the proxy makes of them: the record's
// receiver id, and whether the next queued call still leaves.
TEST(RVarn, RecordAnswersWithoutTheirValueCompleteEmptyAndEndTheExchange)
{
    // The result type must be registered before the lookup, because the first case creates its
    // value from it.
    registerRemoteTypes();
    ResultArgs answered;
    answered.mediaReceiverID = 9;
    const Core::TypeInfo* resultType = Core::TypeRegistry::instance().lookup("Zentrome::ResultArgs");
    const struct
    {
        const char* what;
        Bytes answer;
        // Only the first case delivers the 9 set above; the others expect 0, the id of a result
        // that was never filled.
        int64 receiverId;
        bool nextLeaves;
    } cases[] = {
        {"a value of the result type",
         responseBytes("",
                       [&]
                       {
                           Core::AnyObject value = Core::AnyObject::create(resultType);
                           value.setFrom(&answered);
                           return value;
                       }()),
         9, true},
        {"an error text", responseBytes("ERROR: service not found"), 0, false},
        {"a text that is no error", responseBytes("x"), 0, false},
        {"a value of another type", responseBytes("", DTOIPC::Testing::str("text")), 0, false},
    };
    for (const auto& row : cases)
    {
        // Each case gets its own folder, peer and connection, since an answer that ends the
        // exchange would spoil the connection for the next row.
        IPC::Testing::SocketFolder folder;
        DTOIPC::Testing::TestPeer peer(folder.address("varn"));
        peer.setScript([&row](const Core::AnyObject&, std::size_t) -> std::optional<Bytes>
                       { return row.answer; });
        peer.hold(); // the first answer may only come once the next call waits behind it
        Connection connection(folder.address("varn"));

        const auto medium = connection.remote.lookupMedium(EncodedString("file:///a"));
        const auto next = connection.remote.onContentInitStart();
        ASSERT_TRUE(peer.waitForHeld()) << row.what;
        peer.release();
        // Even an error text or a value of the wrong type keeps the promise, so a caller sees a
        // finished call with an empty record.
        ASSERT_TRUE(medium->wait(kWait) && medium->isKept()) << row.what;
        EXPECT_EQ(row.receiverId, medium->get().mediaReceiverID) << row.what;
        if (row.nextLeaves)
        {
            // The peer holds the second answer as well, so it needs its own release before next
            // can finish.
            ASSERT_TRUE(peer.waitForRequests(2)) << row.what;
            peer.release();
        }
        // Where the next call must not leave, this wait has to run out, hence the separate limit
        // kUnsentWait.
        EXPECT_EQ(row.nextLeaves, next->wait(row.nextLeaves ? kWait : kUnsentWait)) << row.what;
        EXPECT_EQ(row.nextLeaves ? 2u : 1u, peer.received().size()) << row.what; // answers stay held
    }
}

TEST(RVarn, AnAnswerThatIsNoResponseCompletesNothing)
{
    IPC::Testing::SocketFolder folder;
    // Answers with a bind message, which decodes properly but is not a response to a call.
    Testing::RawPeer peer(folder.address("varn"),
                          [](const std::string&) {
                              return encode(DTOIPC::makeBindRemote({5, false})).bytes;
                          });
    Connection connection(folder.address("varn"));
    bool ran = false;

    const auto message = connection.remote.getMessage();
    message->then([&ran](const ResultArgs&) { ran = true; });
    // The wait succeeds although no value came: the call is over, but its promise is not kept and
    // the handler must not run.
    ASSERT_TRUE(message->wait(kWait));
    EXPECT_FALSE(message->isKept());
    EXPECT_FALSE(ran);
}

TEST(RVarn, ACallLeavesOnlyAfterTheAnswerToTheOneBeforeIt)
{
    IPC::Testing::SocketFolder folder;
    DTOIPC::Testing::TestPeer peer(folder.address("varn"));
    peer.setScript([](const Core::AnyObject&, std::size_t) -> std::optional<Bytes>
                   { return responseBytes(""); });
    peer.hold();
    Connection connection(folder.address("varn"));

    const auto first = connection.remote.performServiceTasks();
    const auto second = connection.remote.onContentInitEnd();
    // Once the first answer is held, the first request has surely arrived, so the count of one
    // below shows that the second is still queued.
    ASSERT_TRUE(peer.waitForHeld());
    EXPECT_EQ(1u, peer.received().size());
    // A wait of 0 only polls, so the test does not block on a call that can't have finished.
    EXPECT_FALSE(second->wait(0));

    peer.release();
    ASSERT_TRUE(peer.waitForRequests(2));
    peer.release();
    ASSERT_TRUE(second->wait(kWait));
    EXPECT_TRUE(first->isKept() && second->isKept());
}

} // namespace
} // namespace Quelmarsh::Zentrome
