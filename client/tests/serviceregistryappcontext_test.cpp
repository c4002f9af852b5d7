/*
 * Checks how a client enters itself in the service registry and leaves it again. The fixture
 * supplies a host and a registry; the tests drive a client through its own calls or through
 * ServiceRegistryAppContext, then compare the outcome with the registry's running document, the
 * log and the host's dialog requests. The registered path goes in order from lookup to announced
 * shutdown to withdrawal, with the record read afresh after each step. The other cases cover a
 * registry without the service and a client initialized without a host.
 */
#include "client/connection/client.h"
#include "client/connection/serviceregistryappcontext.h"
#include "client/tests/clientworld.h"
#include "registry/procedures/documents.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Quelmarsh::Obrinet::RegistryClientTests
{
namespace
{

using ServiceRegistry::ProcessRecord;

class RegistryClient : public Testing::ClientWorld
{
protected:
    RegistryClient() : ClientWorld(Testing::namedHost()) {}

    // The service's running record as the registry keeps it (a copy of its fields).
    struct Running
    {
        // Tells a missing record apart from a record that has no clients, since both leave the
        // count at 0 and the list empty.
        bool found = false;
        int32 numClients = 0;
        struct Client
        {
            std::string name, processId, path;
            int32 shutdownTriggered = 0;
        };
        std::vector<Client> clients;
    };
    // Returns a default Running when the document or its process list is missing. The loop doesn't
    // stop at a match, so with two matching records the clients of both would be collected while
    // numClients came from the last.
    static Running running()
    {
        using namespace ServiceRegistry;
        Running seen;
        AccessContext access;
        access.readOnly = true;
        IPtr<ProcessesDocument> document = Util::loadRunningDocument(access);
        access.releaseHeld();
        if (!document || !document->processes) return seen;
        for (ProcessRecord* process : document->processes->items())
            if (process && process->name == "zentrome")
            {
                seen.found = true;
                seen.numClients = process->numClients;
                if (process->clients)
                    for (ClientRecord* client : process->clients->items())
                        seen.clients.push_back({std::string(client->name), std::string(client->processId),
                                                std::string(client->path), client->shutdownTriggered});
            }
        return seen;
    }

    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure (-1) gives an empty string.
    static std::string executable()
    {
        char path[1024];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
        return length > 0 ? std::string(path, size_t(length)) : std::string();
    }
};

TEST_F(RegistryClient, WithoutAServiceRecordTellsTheUserOnEveryLookup)
{
    IPtr<Client> client = owned(new Client());
    client->initialize(host.context());
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->clientId(), 0);
    EXPECT_TRUE(wasLogged("Client::initialize: helloUrl.isEmpty."));
    EXPECT_EQ(countLogged("Client::initialize: epg_client"), 0u);

    // The query names the host and this process.
    const ServiceRegistry::ServiceQuery& query = client->serviceQuery();
    EXPECT_EQ(std::string(query.name), "zentrome");
    EXPECT_EQ(std::string(query.version), "1_0_0");
    EXPECT_EQ(std::string(query.clientName), "Host 2.1 build 7");
    EXPECT_EQ(std::string(query.clientProcessId), std::to_string(::getpid()));
    EXPECT_EQ(std::string(query.clientExecutablePath), executable());

    EXPECT_EQ(std::string(ServiceRegistryAppContext::lookupHelloUrl(*client)), "");
    const std::vector<TestHost::DialogRequest> requests = host.dialogRequests();
    // One request comes from the lookup inside initialize, the other from the direct lookup above,
    // so a failed lookup isn't remembered silently.
    ASSERT_EQ(requests.size(), 2u);
    for (const TestHost::DialogRequest& request : requests)
    {
        EXPECT_EQ(request.operation, "alert");
        EXPECT_EQ(request.text, u"Service \"zentrome 0_9_3\" not registered.");
        EXPECT_EQ(request.buttons, (std::vector<std::u16string>{u"OK", u"(none)", u"(none)"}));
    }
    // The context was installed only for the calls.
    EXPECT_EQ(ServiceRegistry::appContext, &registry.context);
}

TEST_F(RegistryClient, RegistersWithTheServiceAndWithdrawsInTwoSteps)
{
    registerStandInServer();
    IPtr<Client> client = owned(new Client());
    // This test never calls initialize, so the name that the record must show is set by hand
    // before the lookup.
    client->setClientName(u"Host 2.1 build 7");
    EXPECT_EQ(std::string(ServiceRegistryAppContext::lookupHelloUrl(*client)),
              "ipc:///tmp/varn_server_1_0_0");
    EXPECT_TRUE(host.dialogRequests().empty());

    Running seen = running();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.numClients, 1);
    // Must stop the test on failure, because the lines below index the first client.
    ASSERT_EQ(seen.clients.size(), 1u);
    EXPECT_EQ(seen.clients[0].name, "Host 2.1 build 7");
    EXPECT_EQ(seen.clients[0].processId, std::to_string(::getpid()));
    EXPECT_EQ(seen.clients[0].path, executable());
    EXPECT_EQ(seen.clients[0].shutdownTriggered, 0);
    // The server the registry launched runs under the recorded id.
    const int64 server = ServiceRegistryAppContext::serverProcessId(*client);
    // Checked apart from the kill below, which with an id of 0 would address the caller's own
    // process group and succeed.
    EXPECT_GT(server, 0);
    // Signal 0 delivers nothing; it only reports whether the process exists and may be signalled.
    EXPECT_EQ(::kill(pid_t(server), 0), 0);

    // The first step only marks the record: the flag goes from 0 to 1 while the client stays
    // listed and counted.
    ServiceRegistryAppContext::announceShutdown(*client);
    seen = running();
    ASSERT_EQ(seen.clients.size(), 1u);
    EXPECT_EQ(seen.clients[0].shutdownTriggered, 1);
    EXPECT_EQ(seen.numClients, 1);

    // The second step removes the entry and takes the count from 1 to 0.
    ServiceRegistryAppContext::unregister(*client);
    seen = running();
    EXPECT_TRUE(seen.clients.empty());
    EXPECT_EQ(seen.numClients, 0);
}

TEST_F(RegistryClient, AHostWithoutIdentityGivesAnEmptyClientName)
{
    IPtr<Client> client = owned(new Client());
    client->initialize(nullptr);
    EXPECT_EQ(std::string(client->serviceQuery().clientName), "");
    EXPECT_TRUE(client->clientName().empty());
}

} // namespace
} // namespace Quelmarsh::Obrinet::RegistryClientTests
