#pragma once

#include "base/ftypes.h"

#include <memory>

namespace Quelmarsh::DTOIPC
{

class Client;
class ClientResponseQueue;

// What a remote object is made from: the id of its service object on the server (the id
// the bind handshake answered), the connection, and the connection's response queue,
// which every remote object of the connection shares.
struct RemoteBinding
{
    RemoteBinding() = default;
    // The id on the client, with a new response queue for it.
    RemoteBinding(uint64 objectId, Client& client);

    // Makes a new response queue for the client (it takes over the client's response
    // callback and bulk handler) and drops the previous one; the last share destroys it.
    void setClient(Client& client);

    uint64 objectId = 0;
    Client* client = nullptr;
    std::shared_ptr<ClientResponseQueue> queue;
};

} // namespace Quelmarsh::DTOIPC
