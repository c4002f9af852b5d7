#pragma once

#include "ipc/dataobjects/result.h"
#include "ipc/dataobjects/servicemap.h"

namespace Quelmarsh::DTOIPC::Net
{

// The request handler of a service host: a remote call goes to the replier of the
// service object its objectId names. Anything else (an id that holds no service object,
// any other request) is answered by a remote response "ERROR: service not found" without
// a value, and the result is kNotHandled. The map must outlive the handler.
Handler makeServiceDispatch(ServiceMap& services);

} // namespace Quelmarsh::DTOIPC::Net
