#pragma once

#include "media/service/iidlehandler.h"

namespace Quelmarsh
{

// The host's platform services for the media library, asked of its host classes:
// here the registry of idle handlers, which the host's idle loop calls on its main
// thread. The server's platform completes the interface with its other slots.
class IPlatform : public FUnknown
{
public:
    static constexpr FUID iid{0x9E871847, 0xF1AB4776, 0xA06C6F94, 0x5D7FDD4D};

    // 0 when added; the list holds no reference.
    virtual tresult addIdleHandler(IIdleHandler* handler) = 0;
    // 0 when found and removed, 2 otherwise.
    virtual tresult removeIdleHandler(IIdleHandler* handler) = 0;

protected:
    ~IPlatform() = default;
};

} // namespace Quelmarsh
