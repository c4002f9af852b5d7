#pragma once

// The world of the facade's media-operation tests: a private registry that names this
// process as the running server, the scripted backend served at the user's
// media-service address, a test host, and facades made the real way (the registry, then
// the address). Cases that use it carry OnUserAddress in their names.

#include "client/facade/varn.h"
#include "client/tests/clientworld.h"
#include "client/tests/scriptedserver.h"
#include "registry/procedures/procedures.h"
#include "remote/endpoint.h"
#include "server/common/logfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Obrinet::Testing
{

class VarnMediaWorld : public ::testing::Test
{
protected:
    VarnMediaWorld()
    {
        Client::setTimeUnitsForTests(10, 200);
        ServiceRegistry::Testing::RegistryWorld::registerServer(ownProgram());
        ServiceRegistry::ServiceQuery query;
        query.name = "zentrome";
        query.version = "1_0_0";
        ServiceRegistry::Util::createProcessInfo(query, nullptr);
    }
    ~VarnMediaWorld() override { Client::setTimeUnitsForTests(1000, 1000); }

    static std::string ownProgram()
    {
        char path[4096];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
        return length > 0 ? std::string(path, size_t(length)) : std::string();
    }

    // A facade connected to the backend; the calls below are those of its connection.
    IPtr<Varn> create()
    {
        IPtr<Varn> facade = owned(Varn::create(host.context()));
        EXPECT_TRUE(facade->isConnected());
        if (IPtr<Client> link = facade->currentConnection())
            if (link->connection()) connectionId = std::to_string(link->connection()->objectId());
        return facade;
    }

    // The calls of the facade's connection, "name(arguments)" without its id: other
    // clients of the user's address may reach the backend too.
    std::vector<std::string> calls()
    {
        std::vector<std::string> made;
        const std::string own = "(" + connectionId;
        for (const std::string& call : server.backend().calls.list())
        {
            const size_t open = call.find(own);
            if (call.rfind("connectClient(", 0) == 0 || open == std::string::npos) continue;
            const size_t after = open + own.size();
            if (after < call.size() && call[after] != ',' && call[after] != ')') continue;
            made.push_back(call.substr(0, open + 1) +
                           call.substr(after < call.size() && call[after] == ',' ? after + 1 : after));
        }
        return made;
    }
    bool waitForCall(const std::string& call)
    {
        return ServiceRegistry::Testing::RegistryWorld::waitUntil(
            [&]
            {
                const auto made = calls();
                return std::find(made.begin(), made.end(), call) != made.end();
            },
            20000);
    }

    // File logging on: the log folder exists, neither marker does.
    void switchClientLogOn() const { std::filesystem::create_directories(clientLogFolder()); }
    std::string clientLogText() const
    {
        std::ostringstream text;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(clientLogFolder(), error))
            text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        return text.str();
    }

    ServiceRegistry::Testing::RegistryWorld registry;
    TestHost::Host host;
    const ClearedPath address{userAddressFile()};
    ScriptedServer server{std::string(Zentrome::makeServiceEndpointUrl())};

private:
    std::string connectionId = "?";

    static std::filesystem::path clientLogFolder()
    {
        return std::filesystem::path(QmMedia::Logging::logFolder()) / QmMedia::Logging::kClientsFolder;
    }
};

} // namespace Quelmarsh::Obrinet::Testing
