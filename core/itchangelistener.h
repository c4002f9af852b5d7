#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Core
{

// Listener of an observable 32-bit value: told the new value after every change.
class ITChangeListener
{
public:
    virtual void onValueChanged(int32 value) = 0;

protected:
    ~ITChangeListener() = default;
};

} // namespace Quelmarsh::Core
