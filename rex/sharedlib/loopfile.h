#pragma once

#include "rex/sharedlib/rexshared.h"

#include <cstddef>
#include <vector>

namespace Quelmarsh::RexShared
{

// One loop as read from a "QLRX" file (its layout is in rexshared.h).
struct LoopData
{
    RexLoopInfo info{};
    std::vector<RexSliceInfo> slices;
    // Where each slice's channel 0 starts in samples; channel c follows c x its length later.
    std::vector<size_t> sampleStart;
    std::vector<float> samples;

    const float* channel(size_t slice, int32_t channelIndex) const
    {
        return samples.data() + sampleStart[slice] +
               static_cast<size_t>(channelIndex) * slices[slice].frameCount;
    }
};

// kRexOk with the loop filled, kRexInvalidLoop for bytes whose magic, version or
// counts do not hold (channels and sample rate at least 1, no negative count or
// position, exactly the bytes the counts call for), kRexOutOfMemory.
RexResult readLoopFile(const char* bytes, int32_t size, LoopData& loop);

} // namespace Quelmarsh::RexShared
