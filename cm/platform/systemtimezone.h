#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::CmPlatform
{

// The seconds that daylight saving adds to local standard time at the instant that
// `localStandardSeconds` (seconds since 1970-01-01 00:00 of local standard time)
// names in the system time zone: 0 where the zone keeps standard time then, and
// always 0 in a zone without daylight saving. Follows changes of TZ.
int32 daylightShiftAt(int64 localStandardSeconds);

} // namespace Quelmarsh::CmPlatform
