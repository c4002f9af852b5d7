#pragma once

#include "base/ftypes.h"

#include <limits>

namespace Quelmarsh
{

// Position arithmetic for the streams. Positions, sizes and seek offsets may come from
// outside bytes (an archive's back reference, a window's range), so a sum that leaves
// the 64-bit range stops at its nearest end instead of wrapping: a position there lies
// beyond every stream and reads nothing.
inline int64 saturatedSum(int64 a, int64 b)
{
    int64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64>::max() : std::numeric_limits<int64>::min();
}

inline int64 saturatedDifference(int64 a, int64 b)
{
    int64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<int64>::max() : std::numeric_limits<int64>::min();
}

} // namespace Quelmarsh
