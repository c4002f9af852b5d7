#include "base/fvariant.h"
#include "media/model/rawconverters.h"
#include "media/model/utf8strings.h"
#include "media/model/valuetextrules.h"

namespace Quelmarsh::QmMedia::Raw
{

bool BoolAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    int64 number = 0;
    if (!parseYesNo(wideFromUtf8(text, length), number)) return false;
    value.setInt(number);
    return true;
}

bool BoolAttributeConverter::toText(const FVariant& value, String& text) const
{
    if (!isPlainInteger(value.getType())) return false;
    text.assign(value.getInt() != 0 ? "Yes" : "No");
    return true;
}

} // namespace Quelmarsh::QmMedia::Raw
