#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// What a host application hands the client module besides the services of
// hostservices.h (dialogs, pool access) and the platform object (IPlatform). The
// module asks the host context for IHostClasses, then asks the host classes for
// these by id; a host may offer none of them, and the module copes.

// The host application's identity, asked of the host classes' object itself through
// queryInterface. The texts belong to the host and stay valid while it runs; null
// counts as empty.
class IHostApplicationInfo : public FUnknown
{
public:
    static constexpr FUID iid{0x1D132C3E, 0xAA2F484D, 0x8BFEFCC0, 0x44B74F75};

    virtual const char16* getName() = 0;
    virtual const char16* getVersion() = 0;
    virtual const char16* getBuild() = 0;

protected:
    ~IHostApplicationInfo() = default;
};

// Made by the host classes for the module's main-thread job queue: whether queued jobs
// may run at once on the calling thread (a host answers true on its main thread).
class IHostQueueWorker : public FUnknown
{
public:
    static constexpr FUID iid{0x38B68EDB, 0x0C384B20, 0xAB0D46B0, 0xC3AA9132};

    virtual bool canRunNow() = 0;

protected:
    ~IHostQueueWorker() = default;
};

// The host's set-up object: made by the host classes (class id and interface id are
// this id) and kept by the module for as long as it uses the host; it has no
// operations of its own.
class IHostSetup : public FUnknown
{
public:
    static constexpr FUID iid{0x6FE6617C, 0x70F041FF, 0x8C450AD6, 0xDDF1797C};

protected:
    ~IHostSetup() = default;
};

} // namespace Quelmarsh
