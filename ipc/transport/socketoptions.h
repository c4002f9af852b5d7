#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::NanoMsg
{

// The outcome of one nn_setsockopt: its result and the error it left.
struct OptionResult
{
    int32 result = 0;
    int error = 0;
};

// Sets a 4-byte option; nothing is logged.
OptionResult setSocketOption(int32 socket, int level, int option, int32 value);

// Logs "<name> [res: <result>]" and, after a failure, "<name> error: <text>".
void logOptionResult(const char* name, const OptionResult& outcome);

} // namespace Quelmarsh::NanoMsg
