#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// A calendar date. Every operation answers kResultOk.
class IDate : public FUnknown
{
public:
    static constexpr FUID iid{0x4EB6B471, 0x20754DB3, 0xB0734209, 0xEC3F24C1};

    virtual tresult getDay(int32& day) = 0;
    virtual tresult getMonth(int32& month) = 0;
    virtual tresult getYear(int32& year) = 0;
    virtual tresult setToday() = 0;
    // The date in the user's locale: style 1 medium, 2 long, any other short. The
    // buffer holds 128 units; the text is cut to 127 and terminated.
    virtual tresult getText(int32 style, char16* buffer) = 0;

protected:
    ~IDate() = default;
};

// A date that can be changed: each setter answers kResultFalse when it refuses.
class IDateModifier : public IDate
{
public:
    static constexpr FUID iid{0x7B671324, 0x77274BAC, 0xB4784F83, 0xADA71F13};

    virtual tresult setDay(int32 day) = 0;
    virtual tresult setMonth(int32 month) = 0;
    virtual tresult setYear(int32 year) = 0;

protected:
    ~IDateModifier() = default;
};

} // namespace Quelmarsh
