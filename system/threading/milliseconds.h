#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Threading
{

// Time-out of every toolkit wait.
using Milliseconds = int64;
constexpr Milliseconds kWaitForever = -1;

} // namespace Quelmarsh::Threading
