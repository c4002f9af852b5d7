#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IString;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// Kinds of user attributes.
enum UserAttributeKind : int32
{
    kUserText = 1,
    kUserNumber = 2,
    kUserYesNo = 3,
    kUserInteger = 4,
};

// What a user attribute is made from; both texts are copied.
struct UserAttributeInfo
{
    IString* displayName = nullptr;
    IString* id = nullptr;
    int32 kind = 0;
    int16 precision = 0;
};

// An attribute that a user defined at run time.
class IUserAttribute : public FUnknown
{
public:
    static constexpr FUID iid{0xFA1E183C, 0x0F684766, 0xB7D0D335, 0x54366967};

    // The id as 8-bit text in the system code page; empty when it does not convert.
    virtual const char8* getId() = 0;
    // The kind (UserAttributeKind).
    virtual int32 getType() = 0;
    virtual const char16* getDisplayName() = 0;
    virtual int16 getPrecision() = 0;
    virtual void setRemoved(bool removed) = 0;
    virtual bool isRemoved() = 0;
    // The second mark: an attribute made ad hoc.
    virtual void setMark1(bool mark) = 0;
    virtual bool getMark1() = 0;

protected:
    ~IUserAttribute() = default;
};

} // namespace Quelmarsh::QmMedia
