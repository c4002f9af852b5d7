/*
 * Holds an integer within limits and converts it to and from text and a normalized position.
 * Normalized positions and limits that push the value both go through setValue, which sends the
 * change message only when the constrained value differs; texts go through the notifying setter.
 * An outside text representation is asked first in both directions, and the built-in form serves
 * only when it declines.
 */
#include "framework/services/intvalue.h"

#include <cmath>

namespace Quelmarsh::Binding
{

namespace
{

FUnknown* createIntValue()
{
    return static_cast<FObject*>(new IntValue(0, 1));
}

FUnknown* createIntDefValue()
{
    return static_cast<FObject*>(new IntDefValue(0, 1, 0));
}

// The new value a text asks for, from the current one.
double applyTextOperation(int32 current, char16 operation, double number)
{
    // Products and quotients are truncated after the calculation, but sums truncate the number
    // first: from 10, "1.5*" gives 15 and "1.5+" gives 11.
    switch (operation)
    {
    case u'*':
        return std::trunc(double(current) * number);
    case u'+':
        return double(current) + std::trunc(number);
    case u'-':
        return double(current) - std::trunc(number);
    case u'/':
        return number == 0 ? double(current) : std::trunc(double(current) / number);
    default:
        return std::trunc(number);
    }
}

} // namespace

MetaClass IntValue::metaClassRecord("UIntValue", &createIntValue, nullptr, &Value::metaClassRecord);
MetaClass IntDefValue::metaClassRecord("UIntDefValue", &createIntDefValue, nullptr,
                                       &IntValue::metaClassRecord);

IntValue::IntValue(int32 minimum, int32 maximum) : value(minimum), minimum(minimum), maximum(maximum)
{
    setType(kIntegerType);
}

void IntValue::setValue(int32 newValue)
{
    const int32 constrained = constrain(newValue);
    if (constrained == value) return;
    value = constrained;
    changed(kValueChanged);
}

void IntValue::setMin(int32 newMinimum)
{
    if (newMinimum == minimum) return;
    minimum = newMinimum;
    if (maximum < newMinimum) maximum = newMinimum;
    // The new limits are already stored here because setValue constrains against them; either
    // branch sends one message.
    if (value < newMinimum)
        setValue(newMinimum);
    else
        changed(kValueChanged);
}

void IntValue::setMax(int32 newMaximum)
{
    if (newMaximum == maximum) return;
    maximum = newMaximum;
    if (newMaximum < value)
        setValue(newMaximum);
    else
        changed(kValueChanged);
}

float IntValue::getNormalized()
{
    if (minimum == maximum) return 0.f;
    // Widening to 64 bits keeps the difference of far-apart limits from overflowing int32.
    return static_cast<float>(int64(value) - minimum) / static_cast<float>(int64(maximum) - minimum);
}

void IntValue::setNormalized(float position)
{
    const double span = double(int64(maximum) - minimum);
    // With limits 10 and 20, position 0.25 gives 2.5, rounded to 3, so the value becomes 13.
    setValue(truncateToInt32(double(minimum) + double(roundToInt32(double(position) * span))));
}

void IntValue::toString(String& text)
{
    if (representationToString(text)) return;
    text.printf("%d", value);
}

void IntValue::fromString(const char16* text)
{
    if (representationFromString(text)) return;
    String copy(text ? text : u"");
    if (copy.isEmpty())
    {
        setValueAndNotify(0);
        return;
    }
    // The operator is the last character, so "5-" subtracts 5 while "-5" sets -5.
    const char16 operation = copy.getChar16(copy.length() - 1);
    const int32 lastComma = copy.findPrev(copy.length() - 1, u',');
    if (lastComma >= 0) copy.replace(lastComma, 1, u".");
    double number = 0;
    if (!copy.scanFloat(number, 0, false)) number = 0;
    setValueAndNotify(truncateToInt32(applyTextOperation(value, operation, number)));
}

// The value starts at the minimum, not the default: (0, 10, 5) starts at 0.
IntDefValue::IntDefValue(int32 minimum, int32 maximum, int32 defaultValue)
    : IntValue(minimum, maximum), defaultValue(defaultValue)
{
}

} // namespace Quelmarsh::Binding
