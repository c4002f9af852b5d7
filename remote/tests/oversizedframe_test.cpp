// The server's endpoint against a peer that announces a frame larger than any message:
// the frame is refused before anything is reserved for it, that peer's connection is
// dropped and the server serves on.
#include "ipc/dataobjects/server.h"
#include "ipc/dataobjects/tests/server_testsupport.h"
#include "remote/endpoint.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>

namespace Quelmarsh::Zentrome
{
namespace
{

using namespace DTOIPC::Testing;

// A request peer at the byte level over the server's local socket.
class RawRequestPeer
{
public:
    explicit RawRequestPeer(const std::string& path) : socket(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        connected =
            socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawRequestPeer()
    {
        if (socket >= 0) ::close(socket);
    }
    RawRequestPeer(const RawRequestPeer&) = delete;
    RawRequestPeer& operator=(const RawRequestPeer&) = delete;

    bool send(const std::vector<uint8>& bytes)
    {
        return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // True when the other side closes the connection in time; what it sent before is read
    // and dropped.
    bool closedByServer()
    {
        const auto deadline = std::chrono::steady_clock::now() + IPC::Testing::kDeadline;
        std::array<uint8, 256> buffer{};
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd ready{socket, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
            if (got <= 0) return true;
        }
        return false;
    }

    int socket;
    bool connected = false;
};

std::vector<uint8> frameHeaderAnnouncing(uint64 size)
{
    std::vector<uint8> frame{1}; // a message frame
    for (int shift = 56; shift >= 0; shift -= 8)
        frame.push_back(uint8(size >> shift));
    return frame;
}

TEST(OversizedFrame, ThePeerIsDroppedAndTheServerServesOn)
{
    SocketFolder folder;
    DTOIPC::ConnectionConfig config = makeServerEndpointConfig(0);
    config.address = folder.address("s");
    config.groupId = NanoMsg::messageSystem()->newGroupId();
    config.pollTimeout = 50;
    DTOIPC::Server server;
    ASSERT_EQ(server.createAndOpen(config), DTOIPC::Result::kHandled);

    for (const uint64 announced : {uint64(1) << 40, uint64(kLargestAcceptedMessage) + 1})
    {
        RawRequestPeer peer(folder.file("s"));
        ASSERT_TRUE(peer.connected);
        // The request protocol's greeting (protocol 48), then the frame's header alone.
        ASSERT_TRUE(peer.send({0x00, 'S', 'P', 0x00, 0x00, 48, 0x00, 0x00}));
        ASSERT_TRUE(peer.send(frameHeaderAnnouncing(announced)));
        EXPECT_TRUE(peer.closedByServer()) << announced;

        Requester requester(folder.address("s"));
        EXPECT_EQ(as<DTOIPC::Ping>(requester.ask(ping("x"))).response, "x") << announced;
    }
}

} // namespace
} // namespace Quelmarsh::Zentrome
