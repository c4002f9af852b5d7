#pragma once

// A media service of the test's own: the recording backend, whose answers a test scripts
// per method, published behind the real peer context on a private address; and clients
// bound to it without the registry. The test process stands in for the server's process,
// so a client's sliced waits end only when it leaves.

#include "client/connection/client.h"
#include "ipc/dataobjects/tests/server_testsupport.h"
#include "remote/peer/peercontext.h"
#include "remote/peer/tests/peer_testsupport.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace Quelmarsh::Obrinet::Testing
{

class ScriptedServer
{
public:
    ScriptedServer() : ScriptedServer(std::string()) {}
    // Served at the address, or at a private one for an empty text.
    explicit ScriptedServer(const std::string& at) : address(at.empty() ? folder.address("varn") : at)
    {
        if (Zentrome::Peer::createContext(context, DTOIPC::Testing::serverConfig(address)) !=
            DTOIPC::Result::kHandled)
            throw std::runtime_error("the scripted server could not bind " + address);
    }
    ~ScriptedServer() { Zentrome::Peer::destroyContext(context); }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // A client bound to this server (check isConnected); the host object is not held.
    IPtr<Client> connect(FUnknown* hostObject = nullptr)
    {
        IPtr<Client> client = owned(new Client());
        client->initializeForTests(hostObject, address, ::getpid());
        return client;
    }

    Zentrome::Testing::RecordingBackend& backend() { return published.backend; }

    IPC::Testing::SocketFolder folder;
    const std::string address;

private:
    Zentrome::Testing::PublishedBackend published;
    std::unique_ptr<Zentrome::Peer::Context> context; // goes before the backend is withdrawn
};

} // namespace Quelmarsh::Obrinet::Testing
