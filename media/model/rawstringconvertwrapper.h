#pragma once

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "media/model/iattributevalueconverter.h"

namespace Quelmarsh::QmMedia
{

// The value converter of text attributes: a value that the inner converter reads as a
// text object is stored as an owned copy of the text instead, so text attributes
// always hold plain text.
class RawStringConvertWrapper : public FUnknownImpl::ImplementsImpl<IAttributeValueConverter>
{
public:
    // Holds one reference to the inner converter.
    explicit RawStringConvertWrapper(IAttributeValueConverter* inner) : inner(inner) {}

    bool fromString(const char16* text, FVariant& value) override;
    bool toString(const FVariant& value, IString* result) override;

    IAttributeValueConverter* getInner() const { return inner.get(); }

private:
    IPtr<IAttributeValueConverter> inner;
};

} // namespace Quelmarsh::QmMedia
