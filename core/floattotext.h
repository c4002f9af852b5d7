#pragma once

#include "base/ftypes.h"
#include "core/string.h"

namespace Quelmarsh::Core
{

// Decimal text of a number without exponent: integral values in the 64-bit range as
// integers, others with up to `maxDecimals` decimals (fewer for very small magnitudes,
// where only 16 significant digits count), trailing zeros removed. "inf", "-inf", "nan".
String floatToText(double value, int32 maxDecimals);

} // namespace Quelmarsh::Core
