/*
 * Runs the client environment against a registry service played in the same process. A peer bound
 * to the context's command and response addresses answers the calls, and the tests look at the
 * futures, the requests the peer kept, the global dispatcher and the names of the running threads.
 * Context and peer are made before the environment and outlive it, so its teardown can be checked
 * on its own.
 */
#include "client/rpc/clientenvironment.h"

#include "client/dispatch/globaldispatcher.h"
#include "client/rpc/tests/peer_testsupport.h"
#include "client/rpc/tests/rpc_testsupport.h"
#include "ipc/transport/tests/transport_testsupport.h"
#include "registry/context/commonappcontext.h"

#include "client/dispatch/tests/threadnames_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using IPC::Testing::SocketFolder;
using RPC::Testing::kDeadline;

// The registry context of these tests: addresses in a private folder, and no main
// queue, so that the environment makes its own dispatcher.
class TestAppContext final : public CommonAppContext
{
public:
    // With mainQueue true the environment makes no dispatcher of its own, which the last test
    // relies on.
    TestAppContext(const SocketFolder& folder, bool mainQueue = false)
        : command(folder.address("command")), response(folder.address("response")), mainQueue(mainQueue)
    {
    }
    // The pointer is into this object's string, so the context must outlive whoever keeps it.
    const char8* commandEndpoint() const override { return command.c_str(); }
    const char8* responseEndpoint() const override { return response.c_str(); }
    bool hasMainQueue() const override { return mainQueue; }

private:
    std::string command;
    std::string response;
    bool mainQueue;
};

bool hasThread(const std::string& name)
{
    const auto names = Testing::kernelThreadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The registry service as these tests play it: the url for a register, "true" for
// an unregister.
Core::String registryAnswer(const Core::String& method, const Core::String&)
{
    // These are result texts as they travel: the sender decodes "true" into the bool that the
    // unregister future holds.
    return method == "registerClientWithService" ? "ipc:///tmp/peer_service_1_0_0" : "true";
}

ServiceQuery testQuery()
{
    // The values all differ, so two fields swapped in the text form would show in a comparison.
    ServiceQuery query;
    query.name = "zentrome";
    query.version = "1_0_0";
    query.clientProcessId = "42";
    query.clientName = "host";
    query.clientExecutablePath = "/opt/host/bin/host";
    return query;
}

TEST(ClientEnvironment, CallsTheRegistryServiceAndTearsDownWhatItMade)
{
    SocketFolder folder;
    TestAppContext context(folder);
    RPC::Testing::AnsweringPeer peer(context.commandEndpoint(), context.responseEndpoint(), registryAnswer);
    {
        // The inner block ends the environment while the peer still runs; the checks after it see
        // what the destructor left behind.
        ClientEnvironment environment(context);
        ASSERT_NE(nullptr, Dispatcher::globalDispatcher());
        for (const char* name : {"test.0", "test.manager", "Client"})
            EXPECT_TRUE(hasThread(name)) << name;
        ServiceRegistryClientContext* client = environment.clientContext();
        ASSERT_NE(nullptr, client);

        auto url = client->registerClientWithService(testQuery());
        // The wait takes milliseconds, so 30 seconds become 30000. An answer that never comes ends
        // the test here, before get is reached.
        ASSERT_TRUE(url->wait(int32(std::chrono::milliseconds(kDeadline).count())));
        EXPECT_TRUE(url->isKept());
        EXPECT_EQ("ipc:///tmp/peer_service_1_0_0", url->get());
        auto unregistered = client->unregisterClientFromService(testQuery());
        EXPECT_TRUE(unregistered->get());

        // The peer stores a request before it answers it, so once both futures have their values
        // both requests are in the list.
        const auto requests = peer.requests();
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ("registerClientWithService", requests[0].method);
        EXPECT_EQ("unregisterClientFromService", requests[1].method);
        EXPECT_EQ(ServiceRegistryClientContext::queryText(testQuery()), requests[0].argument);
    }
    EXPECT_EQ(nullptr, Dispatcher::globalDispatcher());
    EXPECT_FALSE(hasThread("Client"));
    EXPECT_FALSE(hasThread("test.manager"));
}

TEST(ClientEnvironment, QueryTravelsAsItsRegistryText)
{
    // The text is spelled out here because the check in the test above uses queryText on both
    // sides and would not notice a changed format.
    EXPECT_EQ("name:zentrome;version:1_0_0;client-process-id:42;client-name:host;"
              "client-executable-path:/opt/host/bin/host",
              ServiceRegistryClientContext::queryText(testQuery()));
}

TEST(ClientEnvironment, WithoutADispatcherThereIsNoClientContext)
{
    SocketFolder folder;
    TestAppContext context(folder, true);
    ClientEnvironment environment(context);
    // The null client context is the expected outcome of a missing dispatcher: the environment is
    // still constructed and does not throw.
    EXPECT_EQ(nullptr, environment.clientContext());
    EXPECT_EQ(nullptr, Dispatcher::globalDispatcher());
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
