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
    stub.proxy.reset();
}

} // namespace Quelmarsh::Zentrome::Client
