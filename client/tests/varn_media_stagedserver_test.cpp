/*
 * Runs the facade against a real server process and checks that blocked calls come back soon once
 * that process dies. The fixture registers the server program, has it started through the registry
 * and keeps its process id. The test first stops the process, so that two calls on separate
 * threads are left waiting, then kills it and measures how long they take to return. The server's
 * life is tied to the fixture, whose destructor cleans up however the test ends.
 */
#include "client/connection/platform/addresscheck.h"
#include "client/connection/serviceregistryappcontext.h"
#include "client/facade/varn.h"
#include "client/tests/clientworld.h"
#include "framework/filesystem/paths/fnpath.h"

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
namespace VarnMediaStagedServerTest
{
namespace
{

using Clock = std::chrono::steady_clock;
using ServiceRegistry::Testing::RegistryWorld;

// The process's state letter from its stat line.
char stateOf(int64 process)
{
    // In this line the process name stands in parentheses and may itself contain spaces or a ")",
    // so the last ")" is searched for. The state letter follows after one space, hence close + 2:
    // "12 (a) b) T 1" gives T. A line that is missing or too short gives '?'.
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The staged server, started through the registry, with a facade connected to it.
class VarnMediaOnUserAddressWithStagedServer : public Testing::ClientWorld
{
protected:
    VarnMediaOnUserAddressWithStagedServer()
    {
        RegistryWorld::registerServer(QM_ZENTROME_PROGRAM);
        // These units are shared by the whole process, so the destructor sets them back for later
        // tests.
        Client::setTimeUnitsForTests(1000, 200);
    }
    ~VarnMediaOnUserAddressWithStagedServer() override
    {
        Client::setTimeUnitsForTests(1000, 1000);
        // A server of 0 means none was started. That must not reach kill, where 0 addresses the
        // caller's own process group. For a real process SIGCONT undoes a stop left by the test,
        // and waitpid collects it if it is a child.
        if (server <= 0) return;
        ::kill(pid_t(server), SIGCONT);
        ::kill(pid_t(server), SIGKILL);
        ::waitpid(pid_t(server), nullptr, 0);
    }

    // The order matters: the lookup has the registry start the server, and the facade is created
    // only once the address file is a socket of this user, since before that there is nothing to
    // connect to. The probe is unregistered last, when the facade is already in place.
    IPtr<Varn> startAndConnect()
    {
        IPtr<Client> probe = owned(new Client());
        EXPECT_FALSE(ServiceRegistryAppContext::lookupHelloUrl(*probe).empty());
        server = ServiceRegistryAppContext::serverProcessId(*probe);
        EXPECT_GT(server, 0);
        EXPECT_TRUE(RegistryWorld::waitUntil(
            [&]
            { return Platform::checkAddressFile(address.path).state == Platform::AddressFile::kOwnSocket; },
            60000));
        IPtr<Varn> facade = owned(Varn::create(host.context()));
        ServiceRegistryAppContext::unregister(*probe);
        return facade;
    }

    const Testing::ClearedPath address{Testing::userAddressFile()};
    int64 server = 0;
};

TEST_F(VarnMediaOnUserAddressWithStagedServer, WaitingLookupsAndPartitionsEndSoonAfterTheServerIsKilled)
{
    IPtr<Varn> facade = startAndConnect();
    ASSERT_TRUE(facade->isConnected());
    IPtr<IPath> path =
        owned(static_cast<IPath*>(FNPath::fromNativePath(u"/media/lost.wav", kPathFile)->asInterface()));

    ASSERT_EQ(0, ::kill(pid_t(server), SIGSTOP));
    // The stop signal takes effect on its own time. Without this wait the server could still
    // answer the calls made below.
    ASSERT_TRUE(RegistryWorld::waitUntil([&] { return stateOf(server) == 'T'; }));
    std::atomic<int32> returned{0};
    std::atomic<bool> lookupWasNull{false};
    // Starts at -1, which is not the result expected, so the 1 checked later must come from the
    // call.
    std::atomic<tresult> partition{-1};
    std::thread lookup(
        [&]
        {
            IPtr<QmMedia::IMedium> medium = owned(facade->lookupMedium(path.get()));
            lookupWasNull = medium == nullptr;
            // Counted after the result is stored, here and in the other thread, so a count of 2
            // means that both results can be read.
            ++returned;
        });
    std::thread create(
        [&]
        {
            partition = facade->createDatabasePartition(path.get(), true);
            ++returned;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(0, returned.load()) << "the stopped server cannot have answered";

    // SIGKILL also ends a stopped process, so the server gets no chance to answer first.
    ASSERT_EQ(0, ::kill(pid_t(server), SIGKILL));
    const Clock::time_point killed = Clock::now();
    RegistryWorld::waitUntil([&] { return returned == 2; }, 30000);
    // Measured before the joins, from the kill to the moment both calls were seen to have
    // returned.
    const Clock::duration took = Clock::now() - killed;
    lookup.join();
    create.join();
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(lookupWasNull);
    EXPECT_EQ(1, partition.load());

    facade->terminate(false);
}

} // namespace
} // namespace VarnMediaStagedServerTest
} // namespace Quelmarsh::Obrinet
