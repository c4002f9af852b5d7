#pragma once

#include "media/service/iidlehandler.h"

namespace Quelmarsh
{

// The host's platform services for the media library, asked of its host classes
// (class id and interface id are the same): the registry of idle handlers, which the
// host's idle loop calls on its main thread, and a millisecond clock. The slots named
// "reserved" keep the interface's layout; their meaning belongs to the media library
// and a host answers them with fixed values.
class IPlatform : public FUnknown
{
public:
    static constexpr FUID iid{0x9E871847, 0xF1AB4776, 0xA06C6F94, 0x5D7FDD4D};

    virtual void* reservedQuery3() = 0;
    // 0 when added; the list holds no reference.
    virtual tresult addIdleHandler(IIdleHandler* handler) = 0;
    // 0 when found and removed, 2 otherwise.
    virtual tresult removeIdleHandler(IIdleHandler* handler) = 0;
    virtual void reservedAction6() = 0;
    virtual int32 reservedQuery7() = 0;
    virtual void reservedAction8() = 0;
    virtual bool reservedCheck9() = 0;
    virtual bool reservedCheck10() = 0;
    virtual bool reservedCheck11() = 0;
    virtual int32 reservedQuery12() = 0;
    virtual void reservedAction13() = 0;
    // Milliseconds since the process started.
    virtual uint32 currentTimeMs() = 0;

protected:
    ~IPlatform() = default;
};

} // namespace Quelmarsh
