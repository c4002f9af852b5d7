#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// What a loaded module may ask of its host application about the application itself,
// in 8-bit text. The texts belong to the host and stay valid while it runs.
class IHostApplicationA : public FUnknown
{
public:
    static constexpr FUID iid{0xCC0B7716, 0x362B4EE5, 0x89EE5F41, 0x5458463F};

    // Null when the host has nothing to tell.
    virtual const char8* getName() = 0;
    virtual const char8* getVersion() = 0;
    virtual const char8* getBuild() = 0;
    // Copies the application's folder, terminated, into buffer (which holds
    // kMaxApplicationPath units); a null buffer is left alone. Answers 0.
    virtual tresult getApplicationPath(char8* buffer) = 0;
    // No extension is offered: writes null when object is given; answers 0.
    virtual tresult getExtension(FUnknown** object) = 0;

    static constexpr int32 kMaxApplicationPath = 1024;

protected:
    ~IHostApplicationA() = default;
};

// The same questions in UTF-16.
class IHostApplicationW : public FUnknown
{
public:
    static constexpr FUID iid{0x97E507DA, 0xE5594EEA, 0xA5AC4042, 0xE458F2B4};

    virtual const char16* getName() = 0;
    virtual const char16* getVersion() = 0;
    virtual const char16* getBuild() = 0;
    // As IHostApplicationA::getApplicationPath, in UTF-16 units.
    virtual tresult getApplicationPath(char16* buffer) = 0;
    // Kept for the interface's layout; answers 0.
    virtual tresult reserved() = 0;

protected:
    ~IHostApplicationW() = default;
};

} // namespace Quelmarsh
