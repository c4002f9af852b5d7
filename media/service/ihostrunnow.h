#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// Asked of the host classes by the worker of the facade's deferred jobs: whether a
// job may run at once on the calling thread.
class IHostRunNow : public FUnknown
{
public:
    static constexpr FUID iid{0x1BC82887, 0x0EE84A33, 0x8981D81E, 0x7B58EC93};

    virtual bool canRunNow() = 0;

protected:
    ~IHostRunNow() = default;
};

} // namespace Quelmarsh
