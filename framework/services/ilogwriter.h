#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// A log sink, and a link of the logger chain: each writer may forward every line to a
// next writer. A line is a finished text that ends in "\n"; the time stamp is the host
// time of the call in nanoseconds, or 0 when the caller has none. No caller reads a result.
class ILogWriter : public FUnknown
{
public:
    static constexpr FUID iid{0x1CDC20EF, 0xE11B40D9, 0x88CF2DF3, 0xFD90C77B};

    // An 8-bit (UTF-8) line.
    virtual void write(int64 timestamp, const char8* line) = 0;
    // A UTF-16 line.
    virtual void writeWide(int64 timestamp, const char16* line) = 0;
    // Attaches the next writer (null detaches). replay: hand what was kept so far to
    // the new next writer; keepLocal: keep writing locally besides forwarding.
    virtual void setNextLogger(ILogWriter* next, bool replay, bool keepLocal) = 0;

protected:
    ~ILogWriter() = default;
};

} // namespace Quelmarsh
