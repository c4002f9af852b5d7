/*
 * Turns stamped log texts into bytes for a stream. A line goes from writeLocal, which picks the
 * form, through a prefix function into a local buffer and on to writeBytes. The lock covers that
 * whole path, so the two writes of a prefixed line stay together. The wall-clock form ignores the
 * stamp it is given and reads the clock itself.
 */
#include "framework/services/fstreamlogger.h"

#include "base/fstring.h"
#include "framework/streams/ibstream.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace Quelmarsh
{

using Base::Thread::FGuard;

namespace
{

constexpr std::size_t kPrefixedTextLimit = 131072;
constexpr int64 kMillisecondsPerDay = 86400000;

int64 wallClockMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::atomic<int32> processRunTag{-1};

} // namespace

FStreamLogger::FStreamLogger(IBStream* stream, bool withPrefix, bool wallClock)
    : stream(stream), withPrefix(withPrefix), useWallClock(wallClock)
{
}

FStreamLogger::~FStreamLogger()
{
    {
        FGuard guard(lock);
    }
    if (stream) stream->release();
}

int32 FStreamLogger::runTag(int64 microsecondsSinceEpoch)
{
    // Only the first caller finds -1 and stores its remainder; a later or losing thread changes
    // nothing and loads the stored tag instead of its own.
    int32 unset = -1;
    processRunTag.compare_exchange_strong(unset, int32(microsecondsSinceEpoch % 1000),
                                          std::memory_order_acq_rel);
    return processRunTag.load(std::memory_order_acquire);
}

int32 FStreamLogger::hostTimePrefix(int64 timestamp, char8* buffer)
{
    // A stamp of 12345678901 ns leaves 345678901 within the second and prints 12, 345, 678 and
    // 901.
    const int64 withinSecond = timestamp % 1000000000;
    const int64 withinMillisecond = withinSecond % 1000000;
    return std::snprintf(buffer, kPrefixSize, "%10d.%03d.%03d.%03d\t", int32(timestamp / 1000000000),
                         int32(withinSecond / 1000000), int32(withinMillisecond / 1000),
                         int32(withinMillisecond % 1000));
}

int32 FStreamLogger::wallClockPrefix(int64 microsecondsSinceEpoch, int32 tag, char8* buffer)
{
    // For 3723004000 microseconds ofDay is 3723004 ms, printed as 01:02:03.004; the modulo drops
    // whole days.
    const int64 ofDay = (microsecondsSinceEpoch / 1000) % kMillisecondsPerDay;
    return std::snprintf(buffer, kPrefixSize, "%02i:%02i:%02i.%03i : [%03i] ", int32(ofDay / 3600000),
                         int32(ofDay % 3600000 / 60000), int32(ofDay % 60000 / 1000), int32(ofDay % 1000),
                         tag);
}

void FStreamLogger::writeLocal(int64 timestamp, const char8* text)
{
    if (!stream) return;
    if (!text) text = "";
    FGuard guard(lock);
    if (withPrefix)
    {
        char8 prefix[kPrefixSize];
        int32 length = 0;
        if (useWallClock)
        {
            const int64 now = wallClockMicroseconds();
            length = wallClockPrefix(now, runTag(now), prefix);
        }
        else
        {
            length = hostTimePrefix(timestamp, prefix);
        }
        writeBytes(prefix, length);
        // strnlen stops at the limit, so an overlong text is cut without being scanned to its end.
        // No line break is added.
        writeBytes(text, int32(strnlen(text, kPrefixedTextLimit)));
        return;
    }
    String line;
    line.printf("%f\t%s", double(timestamp) / 1000.0, text);
    writeBytes(line.text8(), line.length());
}

void FStreamLogger::writeBytes(const char8* bytes, int32 count)
{
    if (count > 0) stream->write(bytes, count, nullptr);
}

} // namespace Quelmarsh
