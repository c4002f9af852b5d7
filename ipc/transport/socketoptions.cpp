/*
 * Sets 4-byte options on nanomsg sockets and logs the outcome as a separate step, so the caller
 * decides what is logged.
 */
#include "ipc/transport/socketoptions.h"

#include "framework/services/logentry.h"

#include <nanomsg/nn.h>

namespace Quelmarsh::NanoMsg
{

OptionResult setSocketOption(int32 socket, int level, int option, int32 value)
{
    const int result = nn_setsockopt(socket, level, option, &value, sizeof(value));
    // The error is read only after a failure, when it has a meaning.
    return {result, result < 0 ? nn_errno() : 0};
}

void logOptionResult(const char* name, const OptionResult& outcome)
{
    logGlobalPrintf("%s [res: %d]\n", name, outcome.result);
    if (outcome.result < 0) logGlobalPrintf("%s error: %s\n", name, nn_strerror(outcome.error));
}

} // namespace Quelmarsh::NanoMsg
