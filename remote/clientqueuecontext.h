#pragma once

#include "ipc/dataobjects/client.h"
#include "ipc/dataobjects/clientresponsequeue.h"
#include "ipc/dataobjects/connectionconfig.h"

#include <memory>

namespace Quelmarsh::DTOIPC
{

// Owns one data-object client and the response queue over it, and brings the connection
// up and down. The queue is shared: every proxy made from the context holds it too, and
// the last holder destroys it with its pending requests; the shared count is atomic, so
// proxies may be made and let go on different threads.
//
// Teardown closes the client (its loops stop, no answer is handled any more), then lets
// the queue go, then destroys the client. A proxy that outlives the context keeps the
// queue but must not be called.
class ClientQueueContext
{
public:
    ClientQueueContext() = default;
    ClientQueueContext(const ClientQueueContext&) = delete;
    ClientQueueContext& operator=(const ClientQueueContext&) = delete;

    // configure, then start with the configuration's receive-loop flag.
    void open(const ConnectionConfig& config);
    // A new client made from the configuration with its loops cleared (the previous one
    // is torn down first) and a new queue over it.
    virtual void configure(ConnectionConfig config);
    // Connects the client and, when asked, starts its receive loop; neither outcome is
    // looked at (the client reports it through isConnected).
    virtual void start(bool startReceiveLoop);

    Client* client() const { return connection; }
    const std::shared_ptr<ClientResponseQueue>& responseQueue() const { return queue; }

protected:
    // Not deleted through this base.
    ~ClientQueueContext();

    // The member that request senders refer to; null before configure.
    Client* const& clientSlot() const { return connection; }

private:
    void tearDown();

    std::unique_ptr<Client> ownClient;
    Client* connection = nullptr;
    std::shared_ptr<ClientResponseQueue> queue;
};

} // namespace Quelmarsh::DTOIPC
