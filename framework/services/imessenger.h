#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The process-wide messenger as other components see it: messages posted here are
// delivered on the main thread at the next flush.
class IMessenger : public FUnknown
{
public:
    static constexpr FUID iid{0x293664A5, 0xDDC3437E, 0xAA980602, 0xE818785A};

    // Takes over the caller's reference to the message in every case; only an
    // FMessage is queued (kResultOk), anything else is released (kInvalidArgument).
    virtual tresult post(FUnknown* receiver, FUnknown* message) = 0;
    // Drops what waits for the receiver: only messages named as this one, or all
    // when the message is null or no FMessage. The caller keeps the message.
    virtual tresult cancel(FUnknown* receiver, FUnknown* message) = 0;
    virtual bool hasPosted(FUnknown* receiver) = 0;

protected:
    ~IMessenger() = default;
};

} // namespace Quelmarsh
