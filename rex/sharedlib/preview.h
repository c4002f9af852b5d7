#pragma once

#include "rex/sharedlib/loopfile.h"

#include <cstdint>
#include <vector>

namespace Quelmarsh::RexShared
{

// The preview of one loop: each slice plays from its PPQ position, at the loop's tempo
// and sample rate, until the next slice starts or its frames run out; the whole
// repeats after the loop's PPQ length. Left is channel 0, right channel 1 (channel 0
// again for a one-channel loop).
class Preview
{
public:
    // Starts, or starts over; false when the loop has no length in frames at its tempo.
    bool start(const LoopData& loop);
    // False when no preview runs.
    bool stop();
    // The next frames into both buffers; silence while stopped.
    void render(const LoopData& loop, int32_t frames, float* left, float* right);

private:
    struct Segment
    {
        int64_t start;
        size_t slice;
    };

    bool running = false;
    int64_t length = 0;
    int64_t position = 0;
    // The segments that begin inside the loop, by start; next is the first one whose
    // start lies after position.
    std::vector<Segment> segments;
    size_t next = 0;
};

} // namespace Quelmarsh::RexShared
