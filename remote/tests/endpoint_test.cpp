/*
 * Pins the address of the service and the connection settings of its two ends. The address joins
 * two given names and a hash of a key; for the service the key is the user's full name, and both
 * configurations carry the resulting address. The expected texts and numbers are written out, so a
 * change to the hash, the format or a setting shows up here.
 */
#include "remote/endpoint.h"

#include "system/info/systeminfo.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

TEST(Endpoint, TheAddressCarriesTheKeysHashInUpperCaseHexWithoutLeadingZeros)
{
    struct Case
    {
        const char* key;
        const char* address;
    };
    // The hash for aa has 15 digits where the others have 16: its leading zero is left out, and
    // padding it would give another path.
    const Case cases[] = {
        {"abc", "ipc:///tmp/varn_server_1_0_0_E71FA2190541574B.ipc"},
        {"", "ipc:///tmp/varn_server_1_0_0_CBF29CE484222325.ipc"},
        {"aa", "ipc:///tmp/varn_server_1_0_0_89C4307B54596B7.ipc"},
        {"Jos\xC3\xA9", "ipc:///tmp/varn_server_1_0_0_31F604E649B299C7.ipc"}, // the UTF-8 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.address, makeIpcEndpointUrl("varn", "server_1_0_0", c.key)) << c.key;
    // The same key as in the second case gives the same hash, so the names do not enter into it.
    EXPECT_EQ("ipc:///tmp/a_b_CBF29CE484222325.ipc", makeIpcEndpointUrl("a", "b", ""));
}

TEST(Endpoint, TheServiceAddressIsKeyedByTheUsersFullName)
{
    // Computed from the account that runs the test, so it holds for every user.
    EXPECT_EQ(makeIpcEndpointUrl("varn", "server_1_0_0", System::getSystemInfo().userFullName),
              makeServiceEndpointUrl());
}

TEST(Endpoint, ServerAndClientConfigurationsDifferOnlyInTheGroupId)
{
    const DTOIPC::ConnectionConfig server = makeServerEndpointConfig(0);
    const DTOIPC::ConnectionConfig client = makeClientEndpointConfig(77);
    EXPECT_EQ(2101, server.groupId);
    EXPECT_EQ(2102, client.groupId);
    // The argument of each function comes back as the trailing value, 0 and 77 here.
    EXPECT_EQ(0, server.trailingValue);
    EXPECT_EQ(77, client.trailingValue);
    for (const DTOIPC::ConnectionConfig* config : {&server, &client})
    {
        EXPECT_EQ(makeServiceEndpointUrl(), config->address);
        EXPECT_EQ(1000, config->pollTimeout);
        EXPECT_TRUE(config->startReceiveLoop);
        EXPECT_FALSE(config->startFlushLoop);
        EXPECT_FALSE(config->reverseDirection);
        EXPECT_FALSE(config->dedicated);
        EXPECT_EQ(nullptr, config->coder);
        const IPC::SocketOptions& o = config->options;
        EXPECT_EQ(-1, o.sendTimeout);
        EXPECT_EQ(0, o.receiveTimeout);
        EXPECT_EQ(131072, o.sendBufferSize);
        EXPECT_EQ(131072, o.receiveBufferSize);
        EXPECT_EQ(-1, o.reserved);
        // 64 << 20 is 67108864 bytes, or 64 MiB.
        EXPECT_EQ(64 << 20, o.receiveMaxSize);
        EXPECT_EQ(1, o.sendPriority);
        EXPECT_EQ(1, o.receivePriority);
        EXPECT_EQ(2147483647, config->requestResendInterval);
    }
}

} // namespace
} // namespace Quelmarsh::Zentrome
