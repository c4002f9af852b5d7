#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// An object that can make a copy of itself; holders that own an object ask for it
// when they are copied.
class ICopyable : public FUnknown
{
public:
    static constexpr FUID iid = InterfaceIds::kCopy;

    // A new copy with one reference for the caller, or null when none can be made.
    virtual FUnknown* copy() = 0;

protected:
    ~ICopyable() = default;
};

} // namespace Quelmarsh
