#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class FVariant;
class IString;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// Turns the UTF-16 text of an attribute into a value and a value into its text.
class IAttributeValueConverter : public FUnknown
{
public:
    static constexpr FUID iid{0x1BC0043B, 0x6D674FC1, 0x8A240B56, 0x657F6508};

    // True when the text was read; a failure leaves the value as it was.
    virtual bool fromString(const char16* text, FVariant& value) = 0;
    // True when a text was handed to the result; a failure hands it nothing.
    virtual bool toString(const FVariant& value, IString* result) = 0;

protected:
    ~IAttributeValueConverter() = default;
};

} // namespace Quelmarsh::QmMedia
