#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::System
{

// The measurement system of the user's locale: 0 U.S., 1 metric, -1 unknown or
// no locale.
int32 getMeasurementSystem();

} // namespace Quelmarsh::System
