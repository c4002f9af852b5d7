#include "media/model/rawvaluetext.h"

#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/istring.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributevalueconverter.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia
{

namespace
{

// The UTF-16 form of a written text; 8-bit text is the converters' UTF-8.
String wideTextOf(IString* result)
{
    String text(result);
    if (!text.isWideString() && !text.toWideString(kCP_Utf8)) text.toWideString(kCP_Default);
    return text;
}

} // namespace

bool rawValueText(IAttributeRecord* record, const char8* /*attributeId*/, const FVariant& value,
                  IString* result)
{
    IAttributeValueConverter* converter = record ? record->getValueConverter() : nullptr;
    if (!converter || !result || value.isEmpty()) return false;
    if (!variantToStringResult(result, value)) return converter->toString(value, result);

    String written = wideTextOf(result);
    if (written.isEmpty()) return true;
    FVariant readBack;
    if (!converter->fromString(written.text16(), readBack)) return false;
    return variantToStringResult(result, readBack);
}

} // namespace Quelmarsh::QmMedia
