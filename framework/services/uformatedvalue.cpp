/*
 * Carries the instance side of formatted values. The constructor fixes the kind, and kDateTime
 * then leaves the integer path when text is read, while getTime refuses the other kinds. It also
 * marks and numbers copied names.
 */
#include "framework/services/uformatedvalue.h"

#include "cm/charclass.h"
#include "cm/cmtime.h"
#include "framework/services/translatedstring.h"

namespace Quelmarsh
{

namespace
{

const TranslatedString kCopyWord(u"Copy{{Noun}}");

} // namespace

UFormatedValue::UFormatedValue(int32 kind, int32 minimum, int32 maximum)
    : IntValue(minimum, maximum), kind(kind)
{
    if (kind != kDateTime) return;
    this->minimum = INT32_MIN;
    this->maximum = INT32_MAX;
}

void UFormatedValue::fromString(const char16* text)
{
    if (kind != kDateTime)
    {
        IntValue::fromString(text);
        return;
    }
    // The time starts from the current value, so a text that does not read stores the same seconds
    // again.
    CmTime time;
    getTime(time);
    time.fromLocaleString(text);
    setValueAndNotify(static_cast<int32>(time.seconds()));
}

void UFormatedValue::setFromTime(const CmTime& time)
{
    setValue(static_cast<int32>(time.seconds()));
}

bool UFormatedValue::getTime(CmTime& time) const
{
    if (kind != kDateTime) return false;
    time = CmTime(0, 0, getValue());
    return true;
}

void UFormatedValue::appendCopySuffix(String& text)
{
    const char16* copyWord = kCopyWord.get();
    if (text.contains(ConstString(copyWord)))
    {
        // "x Copy" already holds the word and becomes "x Copy 2".
        text.incrementTrailingNumber(0, u' ', 2);
        return;
    }
    text.append(u" ");
    text.append(copyWord);
}

int32 UFormatedValue::classifyChar(uint32 c)
{
    return ::Quelmarsh::classifyChar(c);
}

} // namespace Quelmarsh
