#pragma once

#include "base/ftypes.h"
#include "core/string.h"

namespace Quelmarsh::System
{

// The machine and the user the process runs for. A query that fails leaves its
// field empty or 0.
struct Info
{
    Core::String userFullName; // hashed into the per-user server address
    Core::String hostName;
    Core::String machine; // hardware name, "x86_64"
    Core::String osName;  // the running system, "Linux"
    int32 osKind = 1;
    int32 osMajor = 0;
    int32 osMinor = 0;
    int32 osBugfix = 0;
    Core::String userId; // the real user id in decimal
};

// Built on the first call (other callers wait) and kept until process exit.
const Info& getSystemInfo();

} // namespace Quelmarsh::System
