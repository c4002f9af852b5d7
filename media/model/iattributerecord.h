#pragma once

#include "base/funknown.h"

namespace Quelmarsh::QmMedia
{

class IAttributeValueConverter;

// Attribute type codes.
enum AttributeType : int32
{
    kAttributeNone = -1,
    kAttributeText = 0,
    kAttributeInteger = 1,
    kAttributeYesNo = 2,
    kAttributeReal = 3,
    kAttributeUrl = 4,
    kAttributeDepth = 5,
    kAttributeObject = 6,
};

// The description of one media attribute: id, display name, type, precision, flags
// and the converter between its values and their texts.
class IAttributeRecord : public FUnknown
{
public:
    static constexpr FUID iid{0xB1DAA252, 0x748F42DC, 0xBEB31735, 0xFE74452A};

    // The id as 8-bit (UTF-8) text.
    virtual const char8* getName() = 0;
    virtual int32 getType() = 0;
    // True when any bit of the mask is among the record's flags.
    virtual bool hasFlags(uint32 mask) = 0;
    virtual const char16* getDisplayName() = 0;
    virtual int32 getPrecision() = 0;
    // No reference is added; may be null.
    virtual IAttributeValueConverter* getValueConverter() = 0;

protected:
    ~IAttributeRecord() = default;
};

} // namespace Quelmarsh::QmMedia
