#include "framework/services/uformatedvalue.h"

#include "cm/charclass.h"
#include "framework/services/translatedstring.h"

namespace Quelmarsh
{

namespace
{

const TranslatedString kCopyWord(u"Copy{{Noun}}");

} // namespace

void UFormatedValue::appendCopySuffix(String& text)
{
    const char16* copyWord = kCopyWord.get();
    if (text.contains(ConstString(copyWord)))
    {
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
