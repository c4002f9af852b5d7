#include "remote/clientcontext.h"

#include "ipc/dataobjects/messagebuilders.h"
#include "remote/remoteinterface.h"

namespace Quelmarsh::Zentrome::Client
{

void Context::create(std::unique_ptr<Context>& holder, const DTOIPC::ConnectionConfig& config)
{
    registerRemoteTypes();
    auto fresh = std::make_unique<Context>();
    holder.reset();
    holder = std::move(fresh);
    holder->open(config);
}

Context::Context() = default;

Context::~Context()
{
    if (DTOIPC::Client* connection = client())
    {
        // The receive loop may still be handling an answer for the proxy (a bulk's, say,
        // after its futures completed), and that handling reads the request the drop
        // replaces: the drop waits for it, and closing lets no later one in.
        if (DTOIPC::Client::Context* context = connection->context())
        {
            Threading::MutexGuard handling(context->monitor().mutex());
            if (stub.proxy) connection->send(DTOIPC::makeBindRemote({stub.objectId, true}));
        }
        if (connection->isConnected()) connection->close();
    }
    stub.proxy.reset();
}

} // namespace Quelmarsh::Zentrome::Client
