/*
 * Declares the interface through which dependents are tied to an object and messages about that
 * object are sent to them.
 */
#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The change-notification hub as objects reach it.
class IUpdateHandler : public FUnknown
{
public:
    static constexpr FUID iid{0xF5246D56, 0x86544D60, 0xB026AFB5, 0x7B697B37};

    virtual tresult addDependent(FUnknown* object, IDependent* dependent) = 0;
    virtual tresult removeDependent(FUnknown* object, IDependent* dependent) = 0;
    virtual tresult triggerUpdates(FUnknown* object, int32 message) = 0;
    // The message stays queued until IUpdateManager delivers or cancels it.
    virtual tresult deferUpdates(FUnknown* object, int32 message) = 0;

protected:
    // Protected, so nobody can delete the hub through this interface.
    ~IUpdateHandler() = default;
};

} // namespace Quelmarsh
