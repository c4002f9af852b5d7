#pragma once

// The REX library: opens loop files of the "QLRX" format, describes them, renders
// their slices and plays a tempo-synced preview. Every call answers kRexOk (1) for
// success and fails while the library is not initialised, except REXDelete, which
// frees a loop whenever it is one the library made. Loops are used by one thread at
// a time; the library's own state is locked.
//
// "QLRX" loop file, version 1, every number little-endian:
//   magic "QLRX", version (int32, 1),
//   nine int32: channels, sample rate, slice count, tempo (1000 x beats per minute),
//     original tempo, length in PPQ units (15360 to a quarter note), time-signature
//     numerator, denominator, bit depth;
//   per slice an int32 pair: PPQ position, length in frames;
//   then per slice its frames as float32, planar: all of channel 0, then channel 1, ...
// The file must hold exactly the bytes its counts call for.

#include <cstdint>

#define QM_REX_API extern "C" __attribute__((visibility("default")))

using RexResult = int32_t;
inline constexpr RexResult kRexOk = 1;
inline constexpr RexResult kRexNotInitialized = 100;
inline constexpr RexResult kRexAlreadyInitialized = 101;
inline constexpr RexResult kRexInvalidArgument = 102;
inline constexpr RexResult kRexInvalidLoop = 103; // bytes that are no loop of this format
inline constexpr RexResult kRexOutOfMemory = 104;
inline constexpr RexResult kRexNoPreview = 105;
inline constexpr RexResult kRexInjectedFailure = 106; // made to fail by the test journal

// A loop opened by REXCreate.
using RexHandle = struct RexLoop*;

struct RexLoopInfo
{
    int32_t channels;
    int32_t sampleRate;
    int32_t sliceCount;
    int32_t tempo;
    int32_t originalTempo;
    int32_t ppqLength;
    int32_t timeSignatureNumerator;
    int32_t timeSignatureDenominator;
    int32_t bitDepth;
};
static_assert(sizeof(RexLoopInfo) == 36);

struct RexSliceInfo
{
    int32_t ppqPosition;
    int32_t frameCount;
};
static_assert(sizeof(RexSliceInfo) == 8);

// Progress of REXCreate; the library does not call it (a loop opens in one step).
using RexCreateCallback = int32_t (*)(int32_t percentDone, void* userData);

// Succeeds only for the library's name u"REX Shared Library.dll"; the first
// argument is not used. A second initialisation fails until REXUninitializeDLL.
QM_REX_API RexResult REXInitializeDLL(void* reserved, const char16_t* libraryName);
QM_REX_API RexResult REXUninitializeDLL();

// Opens a loop from a file's bytes (which the caller keeps); handle receives it.
QM_REX_API RexResult REXCreate(RexHandle* handle, const char* bytes, int32_t size, RexCreateCallback callback,
                               void* userData);
// Closes the loop and sets handle to null.
QM_REX_API RexResult REXDelete(RexHandle* handle);
// infoSize must be sizeof(RexLoopInfo), as for the slice record below.
QM_REX_API RexResult REXGetInfo(RexHandle handle, int32_t infoSize, RexLoopInfo* info);
QM_REX_API RexResult REXGetSliceInfo(RexHandle handle, int32_t sliceIndex, int32_t infoSize,
                                     RexSliceInfo* info);
// Writes the slice's frames (frameCount must be its length) into buffers[0] and, when
// not null, buffers[1]: channels 0 and 1, or channel 0 twice for a one-channel loop.
// An empty slice needs no buffer.
QM_REX_API RexResult REXRenderSlice(RexHandle handle, int32_t sliceIndex, int32_t frameCount,
                                    float* buffers[2]);

// The preview plays each slice from its PPQ position at the loop's tempo and sample
// rate, until the next slice starts, looped over the loop's PPQ length. Starting a
// running preview starts it over; a loop without tempo or length has no preview.
QM_REX_API RexResult REXStartPreview(RexHandle handle);
// Fails with kRexNoPreview when no preview runs.
QM_REX_API RexResult REXStopPreview(RexHandle handle);
// The next frameCount frames of the preview into both buffers; silence when it is
// stopped.
QM_REX_API RexResult REXRenderPreviewBatch(RexHandle handle, int32_t frameCount, float* buffers[2]);

// For tests only: the journal of every call above, with its arguments, oldest first,
// one line each, e.g. "REXGetSliceInfo(1, 8)" (the last 65536 calls are kept).
struct RexSharedJournal
{
    // Writes the lines, each ending in "\n", into text (cut to size - 1 bytes and
    // zero-terminated) and answers the whole length.
    int32_t (*read)(char* text, int32_t size);
    // Forgets the lines and every failure still planned.
    void (*clear)();
    // The next call of that name fails with kRexInjectedFailure (and is recorded);
    // false for a name that is no call of the library.
    bool (*failNext)(const char* callName);
};
QM_REX_API const RexSharedJournal* rexSharedJournal();
