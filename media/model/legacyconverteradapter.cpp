/*
 * Lets callers with UTF-16 texts use a raw converter that works in UTF-8.
 */
#include "media/model/legacyconverteradapter.h"

#include "base/fstring.h"
#include "base/istring.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh::QmMedia::Raw
{

bool LegacyConverterAdapter::fromString(const char16* text, FVariant& value)
{
    // A null text goes to the converter as an empty one, whereas a failed conversion to UTF-8
    // returns before value is touched.
    String utf8(text ? text : u"");
    if (!makeUtf8(utf8)) return false;
    return converter->fromText(utf8.text8(), utf8.length(), value);
}

bool LegacyConverterAdapter::toString(const FVariant& value, IString* result)
{
    String utf8;
    if (!converter->toText(value, utf8)) return false;
    if (result)
    {
        String wide = wideFromUtf8(utf8.text8(), utf8.length());
        result->setText16(wide.text16());
    }
    return true;
}

} // namespace Quelmarsh::QmMedia::Raw
