#pragma once

#include "base/fuid.h"

namespace Quelmarsh
{

// The root interface: ask for an interface by id, add a reference, release one.
class FUnknown
{
public:
    static constexpr FUID iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

    virtual tresult queryInterface(const FUID& interfaceId, void** object) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

protected:
    ~FUnknown() = default;
};

// An object that follows another object's changes.
class IDependent : public FUnknown
{
public:
    static constexpr FUID iid{0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E};

    // Messages that every object may send.
    enum ChangeMessage : int32
    {
        kWillChange = 0,
        kChanged = 1,
        kDestroyed = 2,
    };

    virtual void update(FUnknown* changedUnknown, int32 message) = 0;

protected:
    ~IDependent() = default;
};

// Asks an object for interface I; the result holds a reference, or is null.
template <class I>
I* queryInterfaceOf(FUnknown* unknown)
{
    void* object = nullptr;
    if (!unknown || unknown->queryInterface(I::iid, &object) != kResultOk) return nullptr;
    return static_cast<I*>(object);
}

} // namespace Quelmarsh
