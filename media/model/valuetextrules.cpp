/*
 * Decides whether a text counts as an integer, a real number or a yes/no value. The two number
 * readers first check the characters and then let the string scanner find the number, so a text
 * can pass the check and still be refused by the scan.
 */
#include "media/model/valuetextrules.h"

#include "base/fstring.h"
#include "base/fvariant.h"

namespace Quelmarsh::QmMedia
{

namespace
{

bool isDigit(char16 c)
{
    return c >= u'0' && c <= u'9';
}

bool mayStartInteger(char16 c)
{
    return isDigit(c) || c == u'.' || c == u',' || c == u'-' || c == u'\'';
}

// No '-' here: "-5" passes the check but "5-3" is refused.
bool mayFollowInInteger(char16 c)
{
    return isDigit(c) || c == u'.' || c == u',' || c == u':' || c == u';' || c == u'/' || c == u'\'';
}

} // namespace

bool parseIntegerText(const String& text, int64& number)
{
    String wide(text);
    if (wide.isEmpty()) return false;
    if (!mayStartInteger(wide.getChar16(0))) return false;
    for (int32 i = 1; i < wide.length(); ++i)
        if (!mayFollowInInteger(wide.getChar16(i))) return false;
    return wide.scanInt64(number, 0, true);
}

bool parseRealText(const String& text, double& number)
{
    String wide(text);
    if (wide.isEmpty()) return false;
    // The exponent letter counts too, so "1e5" is refused while "1.5" goes on to the scan.
    for (int32 i = 0; i < wide.length(); ++i)
        if (ConstString::isCharAlpha16(wide.getChar16(i))) return false;
    return wide.scanFloat(number, 0, true);
}

bool parseYesNo(const String& text, int64& number)
{
    // Whole texts are compared, so "01" is neither yes nor no.
    if (text.compare(ConstString("Yes"), ConstString::kCaseInsensitive) == 0 ||
        text.compare(ConstString("1")) == 0)
    {
        number = 1;
        return true;
    }
    if (text.compare(ConstString("No"), ConstString::kCaseInsensitive) == 0 ||
        text.compare(ConstString("0")) == 0)
    {
        number = 0;
        return true;
    }
    return false;
}

bool isPlainInteger(uint16 type)
{
    // Compares the whole type word, so an integer with any further bit fails.
    return type == FVariant::kInteger || type == (FVariant::kInteger | FVariant::kOwner);
}

} // namespace Quelmarsh::QmMedia
