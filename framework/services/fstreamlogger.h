#pragma once

#include "base/flock.h"
#include "framework/services/fdelegatinglogger.h"

namespace Quelmarsh
{

class IBStream;

// Writes each line to a byte stream, one line at a time under its lock, in one of
// three forms:
//   host-time prefix:  "%10d.%03d.%03d.%03d\t" (seconds, milli-, micro-, nanoseconds
//                      of the line's stamp), then the text (at most 131072 bytes);
//   wall-clock prefix: "HH:MM:SS.mmm : [ttt] " (UTC time of day when the line is
//                      written; ttt the process's run tag), then the text;
//   no prefix:         "%f\t%s" (the stamp in microseconds; the text), the whole
//                      line cut at 4094 bytes.
// Stream failures are ignored: the line is lost.
class FStreamLogger : public FDelegatingLogger
{
public:
    QM_DECLARE_CLASS(FStreamLogger, FDelegatingLogger)

    // Takes over the caller's reference to the stream (null: every line is dropped).
    FStreamLogger(IBStream* stream, bool withPrefix, bool wallClock);
    // Lets a write in progress on another thread finish, then releases the stream.
    ~FStreamLogger() override;

    // The prefix forms, into a buffer of at least kPrefixSize bytes; answer the length.
    static constexpr int32 kPrefixSize = 64;
    static int32 hostTimePrefix(int64 timestamp, char8* buffer);
    static int32 wallClockPrefix(int64 microsecondsSinceEpoch, int32 tag, char8* buffer);
    // The process's run tag, 0 to 999: the microseconds modulo 1000 of the first
    // wall-clock reading it is asked with; the same for every later call.
    static int32 runTag(int64 microsecondsSinceEpoch);

protected:
    void writeLocal(int64 timestamp, const char8* text) override;

private:
    void writeBytes(const char8* bytes, int32 count);

    IBStream* stream;
    Base::Thread::FLock lock{"FLock"};
    bool withPrefix;
    bool useWallClock;
};

} // namespace Quelmarsh
