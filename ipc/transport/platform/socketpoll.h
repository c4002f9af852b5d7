#pragma once

#include <nanomsg/nn.h>

namespace Quelmarsh::NanoMsg::Platform
{

// nn_poll for reading, with one more descriptor beside the sockets (-1: none) whose
// readiness ends the wait too. Answers the number of sockets ready, 0 when none is
// ready by the time-out or the wake, -1 with the error left for nn_errno.
int pollForReading(nn_pollfd* sockets, int count, int wakeDescriptor, int timeoutMilliseconds,
                   bool& woken);

} // namespace Quelmarsh::NanoMsg::Platform
