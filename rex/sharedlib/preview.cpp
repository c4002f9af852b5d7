/*
 * Turns a loop's slices into a timeline in frames and plays it round and round. The start method
 * computes the loop's length and the start of each slice from the tempo, and sorts them; render
 * then steps through them one frame at a time, keeping its place in position and next between
 * calls. The segments hold slice indices only, so render must be given the same loop as start.
 */
#include "rex/sharedlib/preview.h"

#include <algorithm>
#include <cmath>

namespace Quelmarsh::RexShared
{

namespace
{

constexpr double kPpqPerQuarter = 15360.0;
// Longer loops than this are refused rather than counted in frames with rounding.
constexpr double kMostFrames = 9.0e15;

} // namespace

bool Preview::start(const LoopData& loop)
{
    const RexLoopInfo& info = loop.info;
    if (info.tempo <= 0 || info.ppqLength <= 0) return false;
    // Frames per PPQ unit: the tempo is in thousandths of a beat per minute.
    const double framesPerPpq = info.sampleRate * 60000.0 / (info.tempo * kPpqPerQuarter);
    const double frames = std::floor(info.ppqLength * framesPerPpq);
    if (!(frames >= 1.0 && frames <= kMostFrames)) return false;

    segments.clear();
    length = static_cast<int64_t>(frames);
    for (size_t i = 0; i < loop.slices.size(); ++i)
    {
        const double begin = std::floor(loop.slices[i].ppqPosition * framesPerPpq);
        // A slice that begins at or past the loop's end is never heard, so it gets no segment.
        if (begin < frames) segments.push_back({static_cast<int64_t>(begin), i});
    }
    // Slices with the same start keep their file order; render's while loop passes over all but
    // the last, which is the one that plays.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.start < b.start; });
    position = 0;
    next = 0;
    running = true;
    return true;
}

bool Preview::stop()
{
    if (!running) return false;
    running = false;
    return true;
}

void Preview::render(const LoopData& loop, int32_t frames, float* left, float* right)
{
    if (!running)
    {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        return;
    }
    const int32_t rightChannel = loop.info.channels >= 2 ? 1 : 0;
    for (int32_t f = 0; f < frames; ++f)
    {
        while (next < segments.size() && segments[next].start <= position)
            ++next;
        left[f] = 0.0f;
        right[f] = 0.0f;
        if (next > 0)
        {
            const Segment& playing = segments[next - 1];
            const int64_t offset = position - playing.start;
            if (offset < loop.slices[playing.slice].frameCount)
            {
                left[f] = loop.channel(playing.slice, 0)[offset];
                right[f] = loop.channel(playing.slice, rightChannel)[offset];
            }
        }
        // Wrapping also cuts off a slice still sounding at the loop's end.
        if (++position == length)
        {
            position = 0;
            next = 0;
        }
    }
}

} // namespace Quelmarsh::RexShared
