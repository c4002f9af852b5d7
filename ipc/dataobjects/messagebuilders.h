#pragma once

#include "core/any.h"
#include "ipc/dataobjects/controlmessages.h"
#include "ipc/dataobjects/remotemessages.h"

namespace Quelmarsh::DTOIPC
{

// Each moves the message into a heap value of its registered type and hands it out as a
// typed value that owns it; the types are registered first when needed.
Core::AnyObject makeBulk(Bulk bulk);
Core::AnyObject makeChainResponse(ChainResponse response);
Core::AnyObject makeBindRemote(BindRemote bind);
Core::AnyObject makeRemoteResponse(RemoteResponse response);

} // namespace Quelmarsh::DTOIPC
