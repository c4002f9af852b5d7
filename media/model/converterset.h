#pragma once

#include "base/iptr.h"
#include "media/model/iattributeconverter.h"
#include "media/model/iattributevalueconverter.h"

#include <memory>

namespace Quelmarsh::QmMedia::Raw
{

// What the converter lookups give: a raw converter and the adapter over it, or neither.
struct ConverterSet
{
    IPtr<IAttributeValueConverter> valueConverter;
    std::shared_ptr<IAttributeConverter> rawConverter;

    bool isEmpty() const { return !rawConverter; }
};

// The converters of the ids that the system knows; an empty set for any other id.
// Each call compares whole texts, so callers ask once per record.
ConverterSet converterForName(const char8* attributeId);

// The converters of a type code: text, integer and yes/no share one process-wide
// converter each, a real number gets its own with the precision; other codes none.
ConverterSet converterForType(const char8* attributeId, int32 type, int16 precision);

// The four converters that live for the whole process, made on first use.
const std::shared_ptr<IAttributeConverter>& sharedTextConverter();
const std::shared_ptr<IAttributeConverter>& sharedIntegerConverter();
const std::shared_ptr<IAttributeConverter>& sharedRealConverter();
const std::shared_ptr<IAttributeConverter>& sharedYesNoConverter();

} // namespace Quelmarsh::QmMedia::Raw
