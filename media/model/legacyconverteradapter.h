#pragma once

#include "base/funknownimpl.h"
#include "media/model/iattributeconverter.h"
#include "media/model/iattributevalueconverter.h"

#include <memory>

namespace Quelmarsh::QmMedia::Raw
{

// The UTF-16 face of a raw converter: texts are converted to and from UTF-8 around it.
// Shares the ownership of the raw converter with every other holder.
class LegacyConverterAdapter : public FUnknownImpl::ImplementsImpl<IAttributeValueConverter>
{
public:
    explicit LegacyConverterAdapter(std::shared_ptr<IAttributeConverter> converter)
        : converter(std::move(converter))
    {
    }

    bool fromString(const char16* text, FVariant& value) override;
    // The raw converter's answer; only a text it wrote reaches the result, as UTF-16.
    bool toString(const FVariant& value, IString* result) override;

    const std::shared_ptr<IAttributeConverter>& getConverter() const { return converter; }

private:
    std::shared_ptr<IAttributeConverter> converter;
};

} // namespace Quelmarsh::QmMedia::Raw
