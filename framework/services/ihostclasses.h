#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// How a loaded module asks the host for its service objects, by interface id.
class IHostClasses : public FUnknown
{
public:
    static constexpr FUID iid{0xEEC89683, 0x80DB4336, 0x9177273E, 0x138A763B};

    // Stores the new object (one reference for the caller) or null in object;
    // answers 0 when one was made, 1 otherwise.
    virtual tresult createInstance(const FUID& interfaceId, void** object) = 0;

protected:
    ~IHostClasses() = default;
};

} // namespace Quelmarsh
