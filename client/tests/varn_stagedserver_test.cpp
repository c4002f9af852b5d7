/*
 * Freezes and then kills a real server process while a facade's onContentInitStart waits on it,
 * and checks that the call comes back within two seconds of the kill. A lookup starts the server,
 * and the facade connects only once the address file shows the server's own socket. The fixture
 * holds the process id, so its destructor can end the server even when an assertion leaves the
 * case early.
 */
#include "client/connection/platform/addresscheck.h"
#include "client/connection/serviceregistryappcontext.h"
#include "client/facade/varn.h"
#include "client/tests/clientworld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>

namespace Quelmarsh::Obrinet
{
namespace VarnStagedServerTest
{
namespace
{

using Clock = std::chrono::steady_clock;

// The process's state letter from its stat line.
char processState(int64 process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in brackets and may hold brackets or spaces itself, so the search
    // takes the last ')'. In "12 (a) b) T 1" the letter two places on is T; a vanished process
    // gives '?'.
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

class VarnOnUserAddressWithStagedServer : public Testing::ClientWorld
{
protected:
    VarnOnUserAddressWithStagedServer()
    {
        ServiceRegistry::Testing::RegistryWorld::registerServer(QM_ZENTROME_PROGRAM);
        Client::setTimeUnitsForTests(1000, 200);
    }
    ~VarnOnUserAddressWithStagedServer() override
    {
        Client::setTimeUnitsForTests(1000, 1000);
        // Zero means no server was found yet, and kill with zero would signal this process's whole
        // group.
        if (server <= 0) return;
        ::kill(pid_t(server), SIGCONT);
        ::kill(pid_t(server), SIGKILL);
        ::waitpid(pid_t(server), nullptr, 0);
    }

    const Testing::ClearedPath address{Testing::userAddressFile()};
    int64 server = 0;
};

TEST_F(VarnOnUserAddressWithStagedServer, AWaitingContentInitStartEndsSoonAfterTheServerIsKilled)
{
    // A lookup starts the server; the facade connects once it has bound.
    IPtr<Client> probe = owned(new Client());
    ASSERT_FALSE(ServiceRegistryAppContext::lookupHelloUrl(*probe).empty());
    server = ServiceRegistryAppContext::serverProcessId(*probe);
    ASSERT_GT(server, 0);
    ASSERT_TRUE(ServiceRegistry::Testing::RegistryWorld::waitUntil(
        [&] { return Platform::checkAddressFile(address.path).state == Platform::AddressFile::kOwnSocket; },
        60000));
    IPtr<Varn> facade = owned(Varn::create(host.context()));
    ServiceRegistryAppContext::unregister(*probe);
    ASSERT_TRUE(facade->isConnected());

    // A stopped process keeps its sockets open, so the connection stays up and the request simply
    // goes unanswered.
    ASSERT_EQ(0, ::kill(pid_t(server), SIGSTOP));
    ASSERT_TRUE(ServiceRegistry::Testing::RegistryWorld::waitUntil([&] { return processState(server) == 'T'; }));
    std::atomic<bool> returned{false};
    std::thread starting(
        [&]
        {
            facade->onContentInitStart();
            returned = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(returned) << "the stopped server cannot have answered";

    ASSERT_EQ(0, ::kill(pid_t(server), SIGKILL));
    const Clock::time_point killed = Clock::now();
    // The outcome is not asserted here because leaving with the thread unjoined would end the
    // whole program; a timeout shows up in the measured time instead.
    ServiceRegistry::Testing::RegistryWorld::waitUntil([&] { return bool(returned); }, 30000);
    const Clock::duration took = Clock::now() - killed;
    starting.join();
    EXPECT_LT(took, std::chrono::seconds(2));

    facade->terminate(false);
    EXPECT_FALSE(facade->isConnected());
}

} // namespace
} // namespace VarnStagedServerTest
} // namespace Quelmarsh::Obrinet
