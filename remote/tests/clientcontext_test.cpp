/*
 * Runs a client context against a scripted server on a local socket and checks which handshakes
 * its stub sends. Each test makes its own socket folder, starts the peer there, creates the
 * context and then binds or drops. The peer logs each request before it answers, so the log's
 * order shows what the client sent and when, and the tests compare the whole list.
 */
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/tests/server_testsupport.h"
#include "remote/clientcontext.h"
#include "remote/peer/tests/peer_testsupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace Quelmarsh::Zentrome
{
namespace
{

using DTOIPC::Testing::Bytes;
using DTOIPC::Testing::clientConfig;
using DTOIPC::Testing::describeBind;

using Testing::kWait;

// A scripted server that binds service 1 as object 1001, logs every handshake it gets and
// never answers a drop.
class HandshakePeer
{
public:
    explicit HandshakePeer(const std::string& address) : peer(address)
    {
        // The answer to service 1 carries object 1001 and false; another id would get 0 and true.
        peer.setScript(
            [this](const Core::AnyObject& request, std::size_t) -> std::optional<Bytes>
            {
                handshakes.add(describeBind(request));
                const auto& bind = DTOIPC::Testing::as<DTOIPC::BindRemote>(request);
                if (bind.drop) return std::nullopt;
                return DTOIPC::Testing::encode(
                           DTOIPC::makeBindRemote({bind.id == 1 ? 1001u : 0u, bind.id != 1}))
                    .bytes;
            });
    }

    // Declared before the peer, so it is destroyed after it: the peer's script writes here for as
    // long as the peer exists.
    Testing::Log handshakes;
    DTOIPC::Testing::TestPeer peer;
};

TEST(ClientContext, DropOfAnUnboundStubIsTrueAtOnceAndSendsNothing)
{
    IPC::Testing::SocketFolder folder;
    HandshakePeer server(folder.address("varn"));
    std::unique_ptr<Client::Context> client;
    Client::Context::create(client, clientConfig(folder.address("varn")));

    const auto dropped = client->dropStub();
    // wait(0) allows no time, so the result has to be ready when dropStub returns.
    EXPECT_TRUE(dropped->wait(0) && dropped->isKept() && dropped->get());
    const auto bound = client->bindStub();
    ASSERT_TRUE(bound->wait(kWait) && bound->get());
    // Had the drop sent a request, its entry would stand before this one.
    EXPECT_EQ(std::vector<std::string>{"1/kept"}, server.handshakes.list())
        << "the bind is the first request";
}

TEST(ClientContext, DestroyingABoundContextSendsOneDropAndDoesNotWaitForItsAnswer)
{
    IPC::Testing::SocketFolder folder;
    HandshakePeer server(folder.address("varn"));
    std::unique_ptr<Client::Context> client;
    Client::Context::create(client, clientConfig(folder.address("varn")));
    const auto bound = client->bindStub();
    ASSERT_TRUE(bound->wait(kWait) && bound->get());
    ASSERT_NE(nullptr, client->remoteService());

    client.reset(); // the drop is never answered: waiting for it would hang here
    // The destructor does not wait, so the test waits until the peer has received both the bind
    // and the drop.
    ASSERT_TRUE(server.peer.waitForRequests(2));
    EXPECT_EQ((std::vector<std::string>{"1/kept", "1001/drop"}), server.handshakes.list());
}

TEST(ClientContext, CreatingInAFullHolderDropsTheOldContextFirst)
{
    IPC::Testing::SocketFolder folder;
    HandshakePeer server(folder.address("varn"));
    std::unique_ptr<Client::Context> client;
    Client::Context::create(client, clientConfig(folder.address("varn")));
    const auto bound = client->bindStub();
    ASSERT_TRUE(bound->wait(kWait) && bound->get());

    Client::Context::create(client, clientConfig(folder.address("varn")));
    // The new context has not bound yet, so it has no proxy.
    EXPECT_EQ(nullptr, client->remoteService());
    ASSERT_TRUE(server.peer.waitForRequests(2));
    // The drop names object 1001 from the bind's answer, not service id 1.
    EXPECT_EQ((std::vector<std::string>{"1/kept", "1001/drop"}), server.handshakes.list());
}

} // namespace
} // namespace Quelmarsh::Zentrome
