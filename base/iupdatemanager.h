#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The deferred side of the change-notification hub.
class IUpdateManager : public FUnknown
{
public:
    static constexpr FUID iid{0x030B780C, 0xD6E6418D, 0x8CE00BC2, 0x09C834D4};

    // Drops every queued message of the object.
    virtual tresult cancelUpdates(FUnknown* object) = 0;
    // Delivers the queued messages of the object, or of all objects for null.
    virtual tresult triggerDeferredUpdates(FUnknown* object = nullptr) = 0;

protected:
    ~IUpdateManager() = default;
};

} // namespace Quelmarsh
