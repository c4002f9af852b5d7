/*
 * Measures output without keeping it: writes and seeks move a position, and size follows the
 * highest one reached.
 */
#include "framework/streams/fstreamcounter.h"

#include "framework/streams/streamposition.h"

#include <algorithm>

namespace Quelmarsh
{

int64 FStreamCounter::writeRaw(const void*, int32 count)
{
    if (count <= 0) return 0;
    position = saturatedSum(position, count);
    size = std::max(size, position);
    return count;
}

int64 FStreamCounter::seek(int64 to, int32 mode)
{
    switch (mode)
    {
    case kSeekSet:
        position = to;
        break;
    case kSeekCur:
        position = saturatedSum(position, to);
        break;
    case kSeekEnd:
        // With size 100, an offset of 10 gives 90 and one of -10 gives 110, which then raises size
        // to 110.
        position = saturatedDifference(size, to);
        break;
    default:
        return -1;
    }
    position = std::max<int64>(position, 0);
    size = std::max(size, position);
    return position;
}

} // namespace Quelmarsh
