#pragma once

#include "core/any.h"
#include "ipc/dataobjects/result.h"
#include "remote/itvarn.h"

namespace Quelmarsh::Zentrome::Peer
{

// The replier of a bound service: runs the remote call's method on the service and
// answers a remote response with an empty text and the method's result (no value for a
// method without result); kHandled.
//
// The call comes from another process, so it is checked first: a method index past the
// table, an argument count other than the method's, or an argument whose type is not the
// one the method names is answered "ERROR: invalid call" without a value and runs
// nothing (kNotHandled). A request that is no remote call gets no answer (kNotHandled).
DTOIPC::Result answerRemoteCall(ITVarn<Core::SameType>& service, Core::AnyObject& request,
                                Core::AnyObject& answer);

} // namespace Quelmarsh::Zentrome::Peer
