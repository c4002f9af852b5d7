#include "base/fvariant.h"
#include "framework/services/uformatedvalue.h"
#include "media/model/rawconverters.h"
#include "media/model/utf8strings.h"
#include "media/model/valuetextrules.h"

namespace Quelmarsh::QmMedia::Raw
{

// The display kind is not read back: "2.00 KB" is no number of bytes.
bool IntAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    int64 number = 0;
    if (!parseIntegerText(wideFromUtf8(text, length), number)) return false;
    value.setInt(number);
    return true;
}

bool FloatAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    double number = 0;
    if (!parseRealText(wideFromUtf8(text, length), number)) return false;
    value.setFloat(number);
    return true;
}

bool IntAttributeConverter::toText(const FVariant& value, String& text) const
{
    const int64 number = value.getKind() == FVariant::kInteger ? value.getInt() : 0;
    String shown;
    UFormatedValue::format(shown, number, kind);
    if (shown.isEmpty()) return false;
    makeUtf8(shown);
    text = std::move(shown);
    return true;
}

bool FloatAttributeConverter::toText(const FVariant& value, String& text) const
{
    const double number = value.getKind() == FVariant::kFloat ? value.getFloat() : 0.0;
    String shown;
    UFormatedValue::formatFloat(shown, precision, number);
    if (shown.isEmpty()) return false;
    makeUtf8(shown);
    text = std::move(shown);
    return true;
}

} // namespace Quelmarsh::QmMedia::Raw
