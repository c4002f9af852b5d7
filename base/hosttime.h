#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// The host clock: nanoseconds of the monotonic clock, counted from system start.
// One host tick is one nanosecond.
uint64 getHostTimeNanos();
uint64 hostTicksFromNanos(uint64 nanos);

} // namespace Quelmarsh
