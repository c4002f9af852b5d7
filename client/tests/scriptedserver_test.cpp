#include "client/tests/scriptedserver.h"

#include "remote/dataobjects.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Obrinet
{
namespace ScriptedServerTest
{
namespace
{

Zentrome::ResultArgs flagged(int64 flags)
{
    Zentrome::ResultArgs answer;
    answer.flags = flags;
    return answer;
}

// The remote call a client makes through its bound proxy reaches the scripted backend under
// the client's service id, and the script answers in order before the default answer.
TEST(ScriptedServer, AClientBindsAndGetsTheScriptedAnswersInOrder)
{
    Testing::ScriptedServer server;
    server.backend().script("getMessage", {flagged(2), flagged(4)});
    server.backend().answer = flagged(1);

    IPtr<Client> client = server.connect();
    ASSERT_TRUE(client->isConnected());
    Zentrome::RVarn* remote = client->connection()->remoteService();
    ASSERT_NE(nullptr, remote);

    std::vector<int64> flags;
    for (int round = 0; round < 3; ++round)
    {
        auto answer = remote->getMessage();
        ASSERT_TRUE(client->awaitAnswer(*answer));
        flags.push_back(answer->get().flags);
    }
    EXPECT_EQ((std::vector<int64>{2, 4, 1}), flags);
    EXPECT_EQ(0u, server.backend().scriptedLeft("getMessage"));
    const auto calls = server.backend().calls.list();
    EXPECT_EQ("getMessage(" + std::to_string(client->connection()->objectId()) + ")", calls.back());
}

} // namespace
} // namespace ScriptedServerTest
} // namespace Quelmarsh::Obrinet
