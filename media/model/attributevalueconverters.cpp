/*
 * Translates user-attribute values between FVariant and text, with one converter for each kind
 * that createForUserType knows. Reading goes through textOf, so a null text is treated as an empty
 * one, and the converters that parse write the variant only after the parse has succeeded. Writing
 * hands a text over in the width it already has, without converting it. The only setting a
 * converter carries is the precision of the real-number one.
 */
#include "media/model/attributevalueconverters.h"

#include "base/fvariant.h"
#include "base/istring.h"
#include "base/stringobject.h"
#include "framework/services/uformatedvalue.h"
#include "media/model/iuserattribute.h"
#include "media/model/valuetextrules.h"

namespace Quelmarsh::QmMedia::AttributeValueConverter
{

namespace
{

constexpr int16 kDefaultPrecision = 2;

String textOf(const char16* text)
{
    return String(text ? text : u"");
}

// Hands a text over in its own width; an empty one is no answer.
bool handOver(String& text, IString* result)
{
    if (text.isEmpty()) return false;
    if (text.isWideString())
        result->setText16(text.text16());
    else
        result->setText8(text.text8());
    return true;
}

} // namespace

bool StringValueConverter::fromString(const char16* text, FVariant& value)
{
    auto* object = new StringObject;
    object->assign(textOf(text));
    // The variant is made the owner, so the reference from new passes to it and is not released
    // here.
    value.setObject(static_cast<IString*>(object), true);
    return true;
}

bool StringValueConverter::toString(const FVariant& value, IString* result)
{
    String text;
    if (!result || !text.fromVariant(value)) return false;
    // Written out instead of calling handOver, because an empty text is a valid answer for this
    // kind and must still return true.
    if (text.isWideString())
        result->setText16(text.text16());
    else
        result->setText8(text.text8());
    return true;
}

bool FloatValueConverter::toString(const FVariant& value, IString* result)
{
    if (!result) return false;
    String text;
    // A value of another kind is shown as zero: the integer 5 is formatted from 0.0, not from 5.
    UFormatedValue::formatFloat(text, precision,
                                value.getKind() == FVariant::kFloat ? value.getFloat() : 0.0);
    return handOver(text, result);
}

bool FloatValueConverter::fromString(const char16* text, FVariant& value)
{
    double number = 0;
    if (!parseRealText(textOf(text), number)) return false;
    value.setFloat(number);
    return true;
}

bool BoolValueConverter::fromString(const char16* text, FVariant& value)
{
    int64 number = 0;
    if (!parseYesNo(textOf(text), number)) return false;
    value.setInt(number);
    return true;
}

bool BoolValueConverter::toString(const FVariant& value, IString* result)
{
    if (!result || !isPlainInteger(value.getType())) return false;
    // Any non-zero integer counts as yes, so a stored 7 gives "Yes" just as 1 does.
    result->setText8(value.getInt() != 0 ? "Yes" : "No");
    return true;
}

bool IntValueConverter::fromString(const char16* text, FVariant& value)
{
    int64 number = 0;
    if (!parseIntegerText(textOf(text), number)) return false;
    value.setInt(number);
    return true;
}

bool IntValueConverter::toString(const FVariant& value, IString* result)
{
    if (!result) return false;
    String text;
    UFormatedValue::format(text, value.getKind() == FVariant::kInteger ? value.getInt() : 0,
                           UFormatedValue::kPlain);
    return handOver(text, result);
}

IAttributeValueConverter* createForUserType(int32 kind, int16 precision)
{
    switch (kind)
    {
    case kUserText:
        return new StringValueConverter;
    case kUserNumber:
        // Only a negative precision is replaced; 0 is kept and asks for no decimals.
        return new FloatValueConverter(precision < 0 ? kDefaultPrecision : precision);
    case kUserYesNo:
        return new BoolValueConverter;
    case kUserInteger:
        return new IntValueConverter;
    default:
        return nullptr;
    }
}

} // namespace Quelmarsh::QmMedia::AttributeValueConverter
