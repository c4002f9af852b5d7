/*
 * Opens a REX loop from a stream and plays its slices one by one, with silence between them. open
 * copies the stream's bytes and creates the library handle that the other library calls need.
 * render then works as a small state machine over currentSlice, frameInSlice and sliceInfo: it
 * copies from the rendered slice, pays out the gap and asks renderNextSlice for more. rewind puts
 * that state back to the start. The preview calls go directly to the library and leave this state
 * alone.
 */
#include "rex/rex2loop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace Quelmarsh::Rex
{

namespace
{

constexpr double kPpqPerQuarter = 15360.0;
constexpr int32 kStopFlushFrames = 5;

bool succeeded(RexResult result)
{
    return result == kRexOk;
}

} // namespace

// Reads from the stream's current position to its end. An object that already has a handle
// refuses, so close must come before another open.
bool REX2Loop::open(IBStream* stream)
{
    if (!stream || handle) return false;
    // Whatever the stream answers, the numbers decide: a failed call leaves them 0.
    int64 start = 0;
    int64 end = 0;
    stream->tell(&start);
    stream->seek(0, IBStream::kSeekEnd, &end);
    stream->seek(start, IBStream::kSeekSet, nullptr);
    int64 length = 0;
    // The length must fit the int32 that the read and REXCreate take; the checked subtraction also
    // catches positions too far apart for 64 bits.
    if (__builtin_sub_overflow(end, start, &length) || length < 0 || length > INT32_MAX) return false;

    try
    {
        fileData.resize(static_cast<size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    int32 read = 0;
    // A short read counts as a failure, so the library is not handed a partly filled buffer.
    if (stream->read(fileData.data(), static_cast<int32>(length), &read) != kResultOk || read != length)
    {
        fileData.clear();
        return false;
    }
    if (!succeeded(REXCreate(&handle, fileData.data(), static_cast<int32>(length), nullptr, nullptr)))
    {
        handle = nullptr;
        return false;
    }
    // Only one or two channels are accepted, because the slice buffers and copySliceFrames know
    // just a left and a right side.
    if (!succeeded(REXGetInfo(handle, sizeof loopInfo, &loopInfo)) || loopInfo.channels < 1 ||
        loopInfo.channels > 2)
    {
        close();
        return false;
    }
    return true;
}

// Deletes the handle before the bytes it was created from. Swapping with empty vectors gives the
// memory back, which clear alone need not do.
void REX2Loop::close()
{
    if (handle) REXDelete(&handle);
    handle = nullptr;
    std::vector<char>().swap(fileData);
    std::vector<float>().swap(leftBuffer);
    std::vector<float>().swap(rightBuffer);
}

int64 REX2Loop::gapFrames() const
{
    const float frames = static_cast<float>(loopInfo.sampleRate) * gap;
    // Written as a negation so that a NaN gap also gives 0. At 44100 frames per second a gap of
    // 0.25 makes 11025 frames.
    if (!(frames > 0.0f)) return 0;
    if (frames >= static_cast<float>(INT32_MAX)) return INT32_MAX;
    return static_cast<int64>(frames);
}

float* REX2Loop::writeSilence(float* output, int32 frames) const
{
    return std::fill_n(output, static_cast<size_t>(frames) * static_cast<size_t>(loopInfo.channels), 0.0f);
}

// Expects at least this many frames left in the slice, which render ensures, and returns the place
// where the next output goes.
float* REX2Loop::copySliceFrames(float* output, int32 frames) const
{
    const float* left = leftBuffer.data() + frameInSlice;
    if (loopInfo.channels == 1)
    {
        std::memcpy(output, left, static_cast<size_t>(frames) * sizeof(float));
        return output + frames;
    }
    const float* right = rightBuffer.data() + frameInSlice;
    for (int32 i = 0; i < frames; ++i)
    {
        *output++ = left[i];
        *output++ = right[i];
    }
    return output;
}

// Moves on to the next slice and renders it whole into the buffers; false means that only silence
// is left. After a rewind currentSlice is -1, so the first call takes slice 0.
bool REX2Loop::renderNextSlice()
{
    // Keeps currentSlice from counting on past the end, however often render is called there.
    if (currentSlice >= loopInfo.sliceCount) return false;
    ++currentSlice;
    if (currentSlice >= loopInfo.sliceCount) return false;

    RexSliceInfo next{};
    // A negative frame count is refused here, before the cast to size_t could turn it into a huge
    // buffer size.
    bool ready = succeeded(REXGetSliceInfo(handle, currentSlice, sizeof next, &next)) && next.frameCount >= 0;
    if (ready)
    {
        const auto frames = static_cast<size_t>(next.frameCount);
        leftBuffer.resize(frames);
        if (loopInfo.channels == 2) rightBuffer.resize(frames);
        float* buffers[2] = {leftBuffer.data(), loopInfo.channels == 2 ? rightBuffer.data() : nullptr};
        ready = succeeded(REXRenderSlice(handle, currentSlice, next.frameCount, buffers));
    }
    if (!ready)
    {
        // A slice the library refuses ends the loop here, until rewind: nothing of it,
        // or of a later slice, is played.
        currentSlice = loopInfo.sliceCount;
        sliceInfo.frameCount = 0;
        return false;
    }
    // Taken over only after the slice has rendered, so sliceInfo always describes what the buffers
    // hold.
    sliceInfo = next;
    frameInSlice = 0;
    return true;
}

int64 REX2Loop::render(int64 frameCount, float* output)
{
    if (!handle) return -1;
    // The loop works with the lower 32 bits; if they give 0 or less, nothing is written and even a
    // null output is accepted.
    int32 left = static_cast<int32>(frameCount);
    if (left > 0)
    {
        if (!output) return -1;
        const int64 gapLength = gapFrames();
        while (left > 0)
        {
            if (frameInSlice >= sliceInfo.frameCount)
            {
                // frameInSlice runs on through the gap, so a gap can span several calls. With a
                // slice of 100 frames and a gap of 50, a request for 120 writes 100 frames and 20
                // of silence; the next call still owes 50 - (120 - 100) = 30.
                const int64 owed = gapLength - (frameInSlice - sliceInfo.frameCount);
                // currentSlice is -1 before the first slice, which keeps the loop from starting
                // with a gap.
                if (owed > 0 && currentSlice >= 0)
                {
                    const auto frames = static_cast<int32>(std::min<int64>(owed, left));
                    output = writeSilence(output, frames);
                    frameInSlice += frames;
                    left -= frames;
                    if (left == 0) break;
                }
                if (!renderNextSlice())
                {
                    writeSilence(output, left);
                    break;
                }
                // Goes back to the test above, since a slice of 0 frames has nothing to copy and
                // passes straight to its gap.
                continue;
            }
            const auto frames =
                static_cast<int32>(std::min<int64>(sliceInfo.frameCount - frameInSlice, left));
            output = copySliceFrames(output, frames);
            frameInSlice += frames;
            left -= frames;
        }
    }
    // Wraps rather than overflows for counts far beyond what a caller may ask.
    rendered = static_cast<int64>(static_cast<uint64>(rendered) + static_cast<uint64>(frameCount));
    return frameCount;
}

// A frame count of 0 makes the next render fetch slice 0 at once. The slice gap is kept.
void REX2Loop::rewind()
{
    rendered = 0;
    frameInSlice = 0;
    sliceInfo.frameCount = 0;
    currentSlice = -1;
}

tresult REX2Loop::getSliceInfos(int64* sliceInfos, int32 count)
{
    if (!sliceInfos || count <= 0) return kInvalidArgument;
    const int32 filled = std::min(count, loopInfo.sliceCount);
    for (int32 i = 0; i < filled; ++i)
    {
        RexSliceInfo slice{};
        // A slice the library refuses is reported as zeros, and the entries after it are still
        // filled.
        if (!succeeded(REXGetSliceInfo(handle, i, sizeof slice, &slice))) slice = RexSliceInfo{};
        // The casts through uint32 stop a negative position from spreading its sign into the upper
        // half. A slice of 2 frames at position 15360 gives 2 x 2^32 + 15360 = 8589949952.
        sliceInfos[i] = static_cast<int64>(static_cast<uint64>(static_cast<uint32>(slice.frameCount)) << 32 |
                                           static_cast<uint32>(slice.ppqPosition));
    }
    return kResultOk;
}

int64 REX2Loop::loopLength() const
{
    if (!handle || loopInfo.tempo <= 0) return 0;
    // At tempo 120000 a quarter note lasts 0.5 seconds, so a ppqLength of 61440 (four quarters)
    // gives 2 seconds, or 88200 frames at 44100.
    const double seconds = loopInfo.ppqLength * (60.0 / (loopInfo.tempo / 1000.0)) / kPpqPerQuarter;
    const double frames = std::trunc(loopInfo.sampleRate * seconds);
    // The largest lengths the nine fields allow lie beyond 64 bits.
    if (frames >= 9.2e18) return INT64_MAX;
    if (frames <= -9.2e18) return INT64_MIN;
    return static_cast<int64>(frames);
}

int32 REX2Loop::startPreview()
{
    return handle && succeeded(REXStartPreview(handle)) ? 1 : 0;
}

// Renders a few more preview frames into local buffers after the stop and drops them; the answer
// depends on the stop alone.
int32 REX2Loop::stopPreview()
{
    if (!handle) return 0;
    const bool stopped = succeeded(REXStopPreview(handle));
    float left[kStopFlushFrames];
    float right[kStopFlushFrames];
    float* buffers[2] = {left, right};
    REXRenderPreviewBatch(handle, kStopFlushFrames, buffers);
    return stopped ? 1 : 0;
}

// Answers 0 without a handle, before the library is called.
int32 REX2Loop::renderPreviewBatch(int32 frameCount, float* buffers[2])
{
    return handle && succeeded(REXRenderPreviewBatch(handle, frameCount, buffers)) ? 1 : 0;
}

} // namespace Quelmarsh::Rex
