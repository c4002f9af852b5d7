#pragma once

#include "base/funknown.h"

namespace Quelmarsh::QmMedia
{

// Offered by folder listings that can show or leave out the items whose names begin
// with '.'; a new listing leaves them out.
class IConfigureInvisible : public FUnknown
{
public:
    static constexpr FUID iid{0x460DFC43, 0x654C4AAF, 0x9A517889, 0x6FDACB53};

    // Non-zero: list the invisible items too.
    virtual tresult setInvisible(int32 show) = 0;
    virtual int32 getInvisible() = 0;

protected:
    ~IConfigureInvisible() = default;
};

} // namespace Quelmarsh::QmMedia
