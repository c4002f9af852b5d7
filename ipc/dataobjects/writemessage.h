#pragma once

#include "core/any.h"
#include "ipc/dataobjects/idtoio.h"
#include "ipc/transport/imessageendpoint.h"

namespace Quelmarsh::DTOIPC
{

// Writes one value as one message on the endpoint and answers what the coder reported.
// A value without a type or without a value sends nothing and answers false. Otherwise
// the message goes out whatever the coder reported, so that a peer waiting for an answer
// always gets one; a failed transport send is not reported.
bool writeMessage(IDTOIO& coder, const Core::AnyObject& value, IPC::IMessageEndpoint& endpoint);

} // namespace Quelmarsh::DTOIPC
