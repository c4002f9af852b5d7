#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The log sink. A line is a finished 8-bit text that ends in "\n"; the time stamp
// may be 0 when the caller has none.
class ILogWriter : public FUnknown
{
public:
    static constexpr FUID iid{0xEE1D4D1D, 0xBB714033, 0xA9954546, 0x941E8DF0};

    virtual void write(int64 timestamp, const char8* line) = 0;

protected:
    ~ILogWriter() = default;
};

} // namespace Quelmarsh
