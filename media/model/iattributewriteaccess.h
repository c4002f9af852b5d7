#pragma once

#include "media/model/iattributeaccess.h"

namespace Quelmarsh::QmMedia
{

class IUserAttribute;
struct UserAttributeInfo;

// The attribute access that may also change the facade's attribute registry: define
// and tag groups and add user attributes. Readers of media lists create the attributes
// they meet through it.
class IAttributeWriteAccess : public IAttributeAccess
{
public:
    static constexpr FUID iid{0xE0B03A99, 0xF3B14C19, 0xB3679D55, 0xA74F1A10};

    // Defines a group unless its id is defined already; false when refused.
    virtual bool defineGroup(const char8* groupId, const char16* displayName) = 0;
    // Tags an attribute with a group unless it has one; false when refused.
    virtual bool groupTag(const char8* attributeId, const char8* groupId) = 0;
    // Adds a prepared user attribute to the registry's list.
    virtual bool addUserAttributeToList(IUserAttribute* attribute) = 0;
    // Adds a prepared user attribute to the registry's list and to every open database.
    virtual bool addUserAttributeToDatabase(IUserAttribute* attribute) = 0;
    // A new user attribute (the caller owns it) of an id that is neither registered nor
    // reserved, or null.
    virtual IUserAttribute* makeUserAttribute(const UserAttributeInfo& info) = 0;

protected:
    ~IAttributeWriteAccess() = default;
};

} // namespace Quelmarsh::QmMedia
