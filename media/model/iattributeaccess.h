#pragma once

#include "base/funknown.h"

namespace Quelmarsh::QmMedia
{

class IAttributeRecord;

// The attribute access of a media service facade: attribute groups and the records of
// the facade's attribute registry. Filters copy and read their values through it.
class IAttributeAccess : public FUnknown
{
public:
    static constexpr FUID iid{0x7AF9BAEA, 0xB0D84F7A, 0x818D3E30, 0xD3B38C07};

    // The group id of an attribute, or null.
    virtual const char8* getAttributeGroup(const char8* attributeId) = 0;
    // The display name of a group, or null when the group is not defined.
    virtual const char16* getGroupName(const char8* groupId) = 0;
    // The registry's record of the id without an added reference, or null.
    virtual IAttributeRecord* lookupAttributeRecord(const char8* attributeId) = 0;

protected:
    ~IAttributeAccess() = default;
};

} // namespace Quelmarsh::QmMedia
