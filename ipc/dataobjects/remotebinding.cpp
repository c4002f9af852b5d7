/*
 * Pairs a service object id with a client and makes a new response queue each time the client is
 * set, even to the same one.
 */
#include "ipc/dataobjects/remotebinding.h"

#include "ipc/dataobjects/client.h"
#include "ipc/dataobjects/clientresponsequeue.h"

namespace Quelmarsh::DTOIPC
{

RemoteBinding::RemoteBinding(uint64 objectId, Client& client) : objectId(objectId)
{
    setClient(client);
}

void RemoteBinding::setClient(Client& newClient)
{
    client = &newClient;
    queue = std::make_shared<ClientResponseQueue>(newClient);
}

} // namespace Quelmarsh::DTOIPC
