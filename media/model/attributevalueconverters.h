#pragma once

#include "base/funknownimpl.h"
#include "media/model/iattributevalueconverter.h"

namespace Quelmarsh::QmMedia::AttributeValueConverter
{

// The value converters of the user-attribute kinds; they read and write UTF-16 text
// directly, without a raw converter underneath.

// Text, stored as an owned string object.
class StringValueConverter : public FUnknownImpl::ImplementsImpl<IAttributeValueConverter>
{
public:
    bool fromString(const char16* text, FVariant& value) override;
    bool toString(const FVariant& value, IString* result) override;
};

// A real number shown with a number of decimals.
class FloatValueConverter : public FUnknownImpl::ImplementsImpl<IAttributeValueConverter>
{
public:
    explicit FloatValueConverter(int16 precision) : precision(precision) {}
    bool fromString(const char16* text, FVariant& value) override;
    bool toString(const FVariant& value, IString* result) override;
    int16 getPrecision() const { return precision; }

private:
    int16 precision;
};

// Yes/no, stored as the integer 1 or 0.
class BoolValueConverter : public FUnknownImpl::ImplementsImpl<IAttributeValueConverter>
{
public:
    bool fromString(const char16* text, FVariant& value) override;
    bool toString(const FVariant& value, IString* result) override;
};

// A 64-bit integer shown in decimal.
class IntValueConverter : public FUnknownImpl::ImplementsImpl<IAttributeValueConverter>
{
public:
    bool fromString(const char16* text, FVariant& value) override;
    bool toString(const FVariant& value, IString* result) override;
};

// The converter of a user-attribute kind (1 text, 2 number, 3 yes/no, 4 integer) with
// one reference for the caller; null for any other kind. A negative precision gives 2.
IAttributeValueConverter* createForUserType(int32 kind, int16 precision);

} // namespace Quelmarsh::QmMedia::AttributeValueConverter
