#pragma once

#include "rex/irex2object.h"
#include "rex/sharedlib/rexshared.h"

#include <vector>

namespace Quelmarsh::Rex
{

// One loop opened through the REX library, with the state of rendering its slices
// one after another: before the first slice, inside slice i, inside the gap after it,
// slice i + 1, ..., past the last slice (silence until rewind). The slice buffers keep
// their capacity, so rendering allocates only for a slice longer than all before it.
class REX2Loop
{
public:
    static constexpr float kDefaultSliceGap = 0.25f;

    REX2Loop() = default;
    REX2Loop(const REX2Loop&) = delete;
    REX2Loop& operator=(const REX2Loop&) = delete;
    ~REX2Loop() { close(); }

    // Hands the stream's bytes from its position to its end to the library. False,
    // with no loop open, for a null stream, a position past the end, more than 2^31 - 1
    // bytes, a short read, bytes the library refuses, or a loop of other than one or two
    // channels (which render cannot lay out).
    bool open(IBStream* stream);
    void close();
    bool isOpen() const { return handle != nullptr; }

    const RexLoopInfo& info() const { return loopInfo; }
    float sliceGap() const { return gap; }
    void setSliceGap(float seconds) { gap = seconds; }

    int64 render(int64 frameCount, float* output);
    void rewind();
    int64 position() const { return rendered; }
    tresult getSliceInfos(int64* sliceInfos, int32 count);
    int64 loopLength() const;

    int32 startPreview();
    // Stops the preview and renders one batch of 5 frames after it, as the library
    // needs to wind down, whether or not a preview ran.
    int32 stopPreview();
    int32 renderPreviewBatch(int32 frameCount, float* buffers[2]);

private:
    bool renderNextSlice();
    // The slice gap in frames: sample rate x gap in 32-bit float, truncated; no
    // silence for a gap that is not a positive number.
    int64 gapFrames() const;
    float* writeSilence(float* output, int32 frames) const;
    float* copySliceFrames(float* output, int32 frames) const;

    RexHandle handle = nullptr;
    RexLoopInfo loopInfo{};
    std::vector<char> fileData;
    std::vector<float> leftBuffer;
    std::vector<float> rightBuffer;
    RexSliceInfo sliceInfo{};
    int32 currentSlice = -1;
    // 64 bits: the slice length and a gap of up to 2^31 - 1 frames add up beyond 32.
    int64 frameInSlice = 0;
    int64 rendered = 0;
    float gap = kDefaultSliceGap;
};

} // namespace Quelmarsh::Rex
