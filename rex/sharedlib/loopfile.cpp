/*
 * Turns the bytes of a loop file into a LoopData, refusing them at the first count that does not
 * hold. The header comes first, then the slice records, then the samples, all through one reader
 * that moves forward and does no bounds checks of its own. The parser therefore compares each
 * count with the bytes left before it reads or allocates by it. A refused file can leave the
 * LoopData partly filled, so its contents count only after kRexOk.
 */
#include "rex/sharedlib/loopfile.h"

#include <bit>
#include <cstring>
#include <new>

namespace Quelmarsh::RexShared
{

namespace
{

constexpr char kMagic[4] = {'Q', 'L', 'R', 'X'};
constexpr int32_t kVersion = 1;
constexpr size_t kHeaderBytes = 4 + 4 + sizeof(RexLoopInfo);

class LittleEndianReader
{
public:
    LittleEndianReader(const unsigned char* bytes, size_t size) : at(bytes), left(size) {}

    size_t remaining() const { return left; }

    uint32_t word()
    {
        const uint32_t value =
            uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        left -= 4;
        return value;
    }
    int32_t integer() { return static_cast<int32_t>(word()); }
    float real() { return std::bit_cast<float>(word()); }

private:
    const unsigned char* at;
    size_t left;
};

bool headerHolds(const RexLoopInfo& info)
{
    return info.channels >= 1 && info.sampleRate >= 1 && info.sliceCount >= 0;
}

} // namespace

RexResult readLoopFile(const char* bytes, int32_t size, LoopData& loop)
{
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (!bytes || size < 0 || static_cast<size_t>(size) < kHeaderBytes) return kRexInvalidLoop;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return kRexInvalidLoop;
    LittleEndianReader reader(reinterpret_cast<const unsigned char*>(bytes) + 4,
                              static_cast<size_t>(size) - 4);
    if (reader.integer() != kVersion) return kRexInvalidLoop;

    RexLoopInfo& info = loop.info;
    for (int32_t* field :
         {&info.channels, &info.sampleRate, &info.sliceCount, &info.tempo, &info.originalTempo,
          &info.ppqLength, &info.timeSignatureNumerator, &info.timeSignatureDenominator, &info.bitDepth})
        *field = reader.integer();
    if (!headerHolds(info)) return kRexInvalidLoop;

    const auto sliceCount = static_cast<size_t>(info.sliceCount);
    const auto channels = static_cast<size_t>(info.channels);
    // Dividing the bytes left avoids a product that could overflow: with 40 bytes left, at most 5
    // slices of 8 bytes pass.
    if (sliceCount > reader.remaining() / sizeof(RexSliceInfo)) return kRexInvalidLoop;
    try
    {
        loop.slices.resize(sliceCount);
        loop.sampleStart.resize(sliceCount);
        // Each count is checked against what is left, so no sum below can overflow.
        size_t samplesLeft = (reader.remaining() - sliceCount * sizeof(RexSliceInfo)) / sizeof(float);
        size_t sampleCount = 0;
        for (size_t i = 0; i < sliceCount; ++i)
        {
            RexSliceInfo& slice = loop.slices[i];
            slice.ppqPosition = reader.integer();
            slice.frameCount = reader.integer();
            if (slice.ppqPosition < 0 || slice.frameCount < 0) return kRexInvalidLoop;
            const auto frames = static_cast<size_t>(slice.frameCount);
            if (frames > samplesLeft / channels) return kRexInvalidLoop;
            // For two stereo slices of 2 and 1 frames, the starts are 0 and 4 and sampleCount ends
            // at 6.
            loop.sampleStart[i] = sampleCount;
            sampleCount += frames * channels;
            samplesLeft -= frames * channels;
        }
        // The loop above proved that there are enough bytes; this refuses surplus ones, such as a
        // single byte after the last sample.
        if (reader.remaining() != sampleCount * sizeof(float)) return kRexInvalidLoop;
        loop.samples.resize(sampleCount);
        for (float& sample : loop.samples)
            sample = reader.real();
    }
    catch (const std::bad_alloc&)
    {
        return kRexOutOfMemory;
    }
    return kRexOk;
}

} // namespace Quelmarsh::RexShared
