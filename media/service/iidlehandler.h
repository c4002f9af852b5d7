#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// Called on the main thread on every step of the host's idle loop.
class IIdleHandler : public FUnknown
{
public:
    static constexpr FUID iid{0xD70BBB58, 0xC80545B8, 0xAB826418, 0x0B673A84};

    virtual void onIdle() = 0;

protected:
    ~IIdleHandler() = default;
};

} // namespace Quelmarsh
