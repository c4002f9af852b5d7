#pragma once

// The interfaces of the REX module Tallic, as hosts use them: create the class
// IREX2ObjectFactory::iid from the module's factory, then open loops with it.

#include "framework/streams/ibstream.h"

namespace Quelmarsh
{

// What a loop tells of itself, nine 32-bit numbers.
struct REX2LoopInfo
{
    int32 channels;
    int32 sampleRate; // frames per second
    int32 sliceCount;
    int32 tempo;         // 1000 x beats per minute
    int32 originalTempo; // the tempo the loop was made at, in the same unit
    int32 ppqLength;     // 15360 PPQ units to a quarter note
    int32 timeSignatureNumerator;
    int32 timeSignatureDenominator;
    int32 bitDepth;
};
static_assert(sizeof(REX2LoopInfo) == 36);

// One opened loop. render delivers the slices one after another as 32-bit float
// frames (channels interleaved), each followed by the slice gap's silence, then
// silence until rewind. Counts must stay below 2^31: render uses a count's lower 32
// bits. An object is used by one thread at a time.
class IREX2Object : public FUnknown
{
public:
    static constexpr FUID iid{0xAA4F9C13, 0x608C411C, 0xBA69B177, 0xB839668F};

    // Fills frameCount x channels values of output; answers frameCount (-1 for a null
    // output).
    virtual int64 render(int64 frameCount, float* output) = 0;
    virtual void rewind() = 0;
    // 2 for a null info.
    virtual tresult getInfo(REX2LoopInfo* info) = 0;
    // Entry i of sliceInfos: slice i's PPQ position in the lower 32 bits, its length in
    // frames in the upper 32. Fills at most count entries, no more than there are
    // slices; 2 for a null array or a count of 0 or less.
    virtual tresult getSliceInfos(int64* sliceInfos, int32 count) = 0;
    // Frames rendered since the object was made or rewound.
    virtual int64 getPosition() = 0;
    // The preview of the REX library, apart from render: 1 when the library did it, else 0.
    virtual int32 startPreview() = 0;
    virtual int32 stopPreview() = 0;
    // buffers: left and right, frameCount floats each.
    virtual int32 renderPreviewBatch(int32 frameCount, float* buffers[2]) = 0;
    // The loop's length in frames at its tempo; 0 without a tempo.
    virtual int64 getLoopLength() = 0;
    // Seconds of silence after each slice, from the next render on.
    virtual tresult setSliceGap(float seconds) = 0;
    // 2 for a null seconds.
    virtual tresult getSliceGap(float* seconds) = 0;

protected:
    ~IREX2Object() = default;
};

// Opens loops. Its id is also the class id that the module's factory offers.
class IREX2ObjectFactory : public FUnknown
{
public:
    static constexpr FUID iid{0x191CDFC9, 0xEF34418E, 0xA8F5FB7A, 0x0D0FD03F};

    // A new object for the loop in the stream from its position to its end (the
    // caller owns the one reference), or null when the REX library refuses the bytes.
    // The stream is neither kept nor released.
    virtual IREX2Object* createObject(IBStream* stream) = 0;
    // The slice gap, in seconds, of the objects created from now on (0.25 at first).
    virtual tresult setSliceGap(float seconds) = 0;

protected:
    ~IREX2ObjectFactory() = default;
};

} // namespace Quelmarsh
