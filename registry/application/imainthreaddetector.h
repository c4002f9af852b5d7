#pragma once

#include "base/funknown.h"

namespace Quelmarsh::MediaRemote
{

// Tells whether the calling thread is the main thread of the service application.
class IMainThreadDetector : public FUnknown
{
public:
    static constexpr FUID iid{0x04E63F9C, 0x58484830, 0xBFF8584B, 0x520B2ABB};

    virtual bool isMainThread() = 0;

protected:
    ~IMainThreadDetector() = default;
};

} // namespace Quelmarsh::MediaRemote
