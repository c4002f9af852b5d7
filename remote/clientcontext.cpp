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
    if (stub.proxy && client()) client()->send(DTOIPC::makeBindRemote({stub.objectId, true}));
    // The receive loop may still be handling an answer for the proxy (a bulk's, say, after
    // its futures completed): closing waits for it and lets no later one in.
    if (client() && client()->isConnected()) client()->close();
    stub.proxy.reset();
}

} // namespace Quelmarsh::Zentrome::Client
