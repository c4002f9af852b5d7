/*
 * Looks up each word through a TranslatedString that its function builds on the first call and
 * keeps, with the English word as the key.
 */
#include "framework/services/valuetexts.h"

#include "framework/services/translatedstring.h"

namespace Quelmarsh::Binding
{

namespace
{
const char16* textOf(const TranslatedString& literal)
{
    const char16* text = literal.get();
    // A null and an empty translation both fall back to the key.
    return text && *text ? text : literal.getKey();
}
} // namespace

const char16* onText()
{
    static const TranslatedString literal(u"On");
    return textOf(literal);
}

const char16* offText()
{
    static const TranslatedString literal(u"Off");
    return textOf(literal);
}

const char16* yesText()
{
    static const TranslatedString literal(u"Yes");
    return textOf(literal);
}

const char16* noText()
{
    static const TranslatedString literal(u"No");
    return textOf(literal);
}

} // namespace Quelmarsh::Binding
