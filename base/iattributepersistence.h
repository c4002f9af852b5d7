#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class IAttributes;

// How a component stores itself into an attribute list and restores itself from it.
// Its first operation names the class the component is restored as; the store and
// restore operations follow it. Each answers kResultOk on success.
class IAttributePersistence : public FUnknown
{
public:
    static constexpr FUID iid{0xBA1A4637, 0x3C9F46D0, 0xA65DBA0E, 0xB85DA829};

    // Writes the 16 bytes of the component's class id.
    virtual tresult getClassID(uint8* classId) = 0;
    // Puts the component's state into the list.
    virtual tresult writeState(IAttributes* attributes) = 0;
    // Takes the component's state from the list.
    virtual tresult readState(IAttributes* attributes) = 0;

protected:
    ~IAttributePersistence() = default;
};

} // namespace Quelmarsh
