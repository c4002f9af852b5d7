#pragma once

#include "ipc/dataobjects/client.h"
#include "ipc/dataobjects/result.h"

#include <memory>

namespace Quelmarsh::DTOIPC::Net
{

// A handler that sends its second argument (moved out) through the client the pointer
// holds, answering what send answers, and answers kHandled without sending when the
// pointer is empty. It refers to the pointer, which must outlive it.
Handler makeReplicator(std::unique_ptr<Client>& client);

} // namespace Quelmarsh::DTOIPC::Net
