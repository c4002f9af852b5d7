#pragma once

#include "core/any.h"
#include "ipc/dataobjects/result.h"

namespace Quelmarsh::DTOIPC
{
class Client;
}

namespace Quelmarsh::DTOIPC::Net
{

// A request sender for a response queue. When the queue calls it, it sends the message
// through the client the pointer holds at that moment and answers what Client::send
// answers (kHandled when sent). The message is moved out on the call, so it goes out
// once; a later call, or a call while the pointer is null, answers kFailed. The sender
// refers to the pointer, which must outlive it.
Handler thenSend(Client* const& client, Core::AnyObject message);

} // namespace Quelmarsh::DTOIPC::Net
