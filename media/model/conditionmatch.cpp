/*
 * Answers a filter condition from an attribute set held in memory. conditionMatches settles
 * missing input, the empty test and the "*" id itself and sends the rest to satisfies, which picks
 * a numeric, text or equality test by operator. Text is brought to UTF-16 by wideTextOf before it
 * is compared, so 8-bit and 16-bit values can match each other. Negation is applied only in
 * conditionMatches, by comparing the plain answer with the flag, so the helpers never see it.
 */
#include "media/model/conditionmatch.h"

#include "base/fstring.h"
#include "base/fvariant.h"
#include "media/model/iattributes.h"
#include "media/model/io/ifilter.h"
#include "media/model/utf8strings.h"
#include "media/model/variantvalues.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

namespace
{

using enum ICondition::Operator;

constexpr char8 kAnyAttribute[] = "*";

bool isText(const FVariant& value)
{
    const uint16 kind = value.getKind();
    return kind == FVariant::kString8 || kind == FVariant::kString16;
}

// The UTF-16 form of a value's text; 8-bit text in the media layer is UTF-8. A value
// without a text form gives an empty text.
String wideTextOf(const FVariant& value)
{
    if (const char8* text8 = value.getString8())
    {
        const auto length = int32(std::strlen(text8));
        String wide = wideFromUtf8(text8, length);
        // Bytes that give no UTF-8 text are read again in the default code page; the length test
        // keeps a truly empty text from taking this path.
        if (wide.isEmpty() && length > 0) wide = String(text8, kCP_Default, length, false);
        return wide;
    }
    if (const char16* text16 = value.getString16()) return String(text16);
    String text;
    if (!variantToString(text, value)) return String();
    text.toWideString(kCP_Utf8);
    return text;
}

bool containsIgnoringCase(const FVariant& attribute, const FVariant& condition)
{
    return wideTextOf(attribute).contains(wideTextOf(condition), ConstString::kCaseInsensitive);
}

// Which characters may stand on either side of a whole word. The database tests
// words with LIKE patterns: blanks everywhere, a following '.' in file names and
// urls, and '/' in urls in the combinations its patterns list.
enum class WordColumn
{
    kPlain,
    kFileName,
    kUrl,
};

WordColumn wordColumnOf(const char8* attributeId)
{
    if (std::strcmp(attributeId, "FileName") == 0) return WordColumn::kFileName;
    if (std::strcmp(attributeId, "url") == 0 || std::strcmp(attributeId, "FilePath") == 0)
        return WordColumn::kUrl;
    return WordColumn::kPlain;
}

// before and after are 0 at the start and end of the text.
bool isWordBoundary(WordColumn column, char16 before, char16 after)
{
    const bool blankOrStart = before == 0 || before == u' ';
    const bool blankOrEnd = after == 0 || after == u' ';
    if (blankOrStart && blankOrEnd) return true;
    if (column == WordColumn::kPlain) return false;
    if (blankOrStart && after == u'.') return true;
    if (column == WordColumn::kFileName) return false;
    // After "/" the word must be followed by "/", a blank or ".": "/cat/" and "/cat.wav" match
    // "cat", while "/cat" at the very end of the text does not.
    if (before == u'/') return after == u'/' || after == u' ' || after == u'.';
    return before == u' ' && after == u'/';
}

bool containsWord(WordColumn column, const FVariant& attribute, const FVariant& condition)
{
    String text = wideTextOf(attribute);
    String word = wideTextOf(condition);
    if (word.isEmpty()) return false;
    const int32 length = text.length();
    // Goes on after a hit inside a longer word: for "cat" in "concat cat" the hit at 3 has "n"
    // before it and fails, the one at 7 has a blank before it and the end after it and succeeds.
    // Stepping by one also finds overlapping hits.
    for (int32 at = text.findNext(0, word, -1, ConstString::kCaseInsensitive); at >= 0;
         at = text.findNext(at + 1, word, -1, ConstString::kCaseInsensitive))
    {
        const int32 end = at + word.length();
        const char16 before = at > 0 ? text.getChar16(at - 1) : char16(0);
        const char16 after = end < length ? text.getChar16(end) : char16(0);
        if (isWordBoundary(column, before, after)) return true;
    }
    return false;
}

bool equalByAttributeType(const FVariant& attribute, const FVariant& condition)
{
    // The attribute's kind chooses the comparison and the condition is converted to fit, so one
    // condition value can be tested against integer, real and text attributes.
    switch (attribute.getKind())
    {
    case FVariant::kInteger:
        return attribute.getInt() == variantToInt64(condition);
    case FVariant::kFloat:
        return attribute.getFloat() == variantToDouble(condition);
    case FVariant::kString8:
    case FVariant::kString16:
        return wideTextOf(attribute).compare(wideTextOf(condition), ConstString::kCaseInsensitive) == 0;
    default:
        return false;
    }
}

// The condition's test of one attribute value, without the negation.
bool satisfies(int32 conditionOperator, const char8* attributeId, const FVariant& condition,
               const FVariant& attribute)
{
    switch (conditionOperator)
    {
    case kGreater:
        return variantToDouble(attribute) > variantToDouble(condition);
    case kLess:
        return variantToDouble(attribute) < variantToDouble(condition);
    case kGreaterOrEqual:
        return variantToDouble(attribute) >= variantToDouble(condition);
    case kLessOrEqual:
        return variantToDouble(attribute) <= variantToDouble(condition);
    case kContains:
        return containsIgnoringCase(attribute, condition);
    case kNotContains:
        return !containsIgnoringCase(attribute, condition);
    // On texts these test what the database's queries test; on numbers the queries
    // compare for equality, and so do these.
    case kStartsWith:
        // Leaving the switch leads to the equality test after it, which is how numbers are handled
        // for the prefix, suffix and word operators.
        if (!isText(attribute)) break;
        return wideTextOf(attribute).startsWith(wideTextOf(condition), ConstString::kCaseInsensitive);
    case kEndsWith:
        if (!isText(attribute)) break;
        return wideTextOf(attribute).endsWith(wideTextOf(condition), ConstString::kCaseInsensitive);
    case kContainsWord:
        if (!isText(attribute)) break;
        return containsWord(wordColumnOf(attributeId), attribute, condition);
    default:
        break;
    }
    return equalByAttributeType(attribute, condition);
}

bool anyAttributeSatisfies(int32 conditionOperator, const FVariant& condition, IAttributes* attributes)
{
    const int32 count = attributes->count();
    for (int32 index = 0; index < count; ++index)
    {
        const char8* id = attributes->nameAt(index);
        FVariant attribute;
        if (!id || attributes->get(id, attribute) != kResultOk) continue;
        // One hit is enough, so kNotContains holds as soon as a single attribute lacks the text;
        // with negation, no attribute may satisfy the condition.
        if (satisfies(conditionOperator, id, condition, attribute)) return true;
    }
    return false;
}

} // namespace

bool conditionMatches(int32 conditionOperator, const char8* attributeId, const FVariant& value,
                      IAttributes* attributes, bool negated)
{
    // Without a set or an id the plain answer is no, which negation turns into yes.
    if (!attributes || !attributeId) return negated;

    // Handled before the lookups below because a missing attribute counts as empty here, whereas
    // there only kNotContains accepts one.
    if (conditionOperator == kEmpty)
    {
        FVariant attribute;
        const bool empty = attributes->get(attributeId, attribute) != kResultOk || attribute.isEmpty();
        return empty != negated;
    }
    if (std::strcmp(attributeId, kAnyAttribute) == 0)
        return anyAttributeSatisfies(conditionOperator, value, attributes) != negated;

    FVariant attribute;
    // A missing attribute contains nothing, so kNotContains is satisfied and the other operators
    // are not: with negated set, kNotContains gives false and kGreater gives true.
    if (attributes->get(attributeId, attribute) != kResultOk)
        return (conditionOperator == kNotContains) != negated;
    return satisfies(conditionOperator, attributeId, value, attribute) != negated;
}

} // namespace Quelmarsh::QmMedia
