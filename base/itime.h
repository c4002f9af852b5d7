#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// A point in local time, or a time of day.
class ITime : public FUnknown
{
public:
    static constexpr FUID iid{0x6CF548B1, 0x5C724E03, 0xA7D5E86B, 0x8170B9CE};

    // Local wall-clock time, daylight saving included; each answers kResultOk.
    virtual tresult getHour(int32& hour) = 0;
    virtual tresult getMinute(int32& minute) = 0;
    virtual tresult getSecond(int32& second) = 0;
    virtual tresult setToCurrentTimeOfDay() = 0;
    // Sets the date object's day to this time's local date; kInvalidArgument when the
    // object is not a date of the Cm library.
    virtual tresult getDate(FUnknown* date) = 0;

protected:
    ~ITime() = default;
};

} // namespace Quelmarsh
