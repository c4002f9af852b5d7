/*
 * Splits the text of a condition into its parts and tests attribute sets against one condition.
 * The parsed value is still plain text; the filter is built with a typed variant instead. match
 * lets that variant's type choose between comparing integers and comparing 8-bit texts.
 */
#include "client/testhost/conditionfilter.h"

#include "media/model/iattributes.h"

namespace Quelmarsh::TestHost
{

using QmMedia::ICondition;

std::optional<ConditionText> parseCondition(const std::string& text)
{
    const size_t firstBlank = text.find(' ');
    if (firstBlank == std::string::npos || firstBlank == 0) return std::nullopt;
    // "Title contains a b" has its blanks at 5 and 14, which gives "Title", "contains" and "a b".
    // A doubled first blank makes the operator empty, and the text is refused.
    const size_t secondBlank = text.find(' ', firstBlank + 1);
    if (secondBlank == std::string::npos) return std::nullopt;
    ConditionText condition;
    condition.attribute = text.substr(0, firstBlank);
    const std::string operatorText = text.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    condition.value = text.substr(secondBlank + 1);
    if (condition.value.empty()) return std::nullopt;

    if (operatorText == "=")
        condition.conditionOperator = ICondition::kEqual;
    else if (operatorText == "contains")
        condition.conditionOperator = ICondition::kContains;
    else
        return std::nullopt;
    return condition;
}

ConditionFilter::ConditionFilter(std::string attributeId, int32 conditionOperator, const FVariant& value)
    : attribute(std::move(attributeId)), conditionOperator(conditionOperator), value(value)
{
}

ConditionFilter* ConditionFilter::create(std::string attributeId, int32 conditionOperator,
                                         const FVariant& value)
{
    return new ConditionFilter(std::move(attributeId), conditionOperator, value);
}

bool ConditionFilter::match(QmMedia::IAttributes* attributes)
{
    FVariant found;
    // A set without the attribute does not match.
    if (!attributes || attributes->get(attribute.c_str(), found) != kResultOk) return false;
    // An integer matches an integer alone: a filter for 5 passes over the text "5".
    if (value.getType() & FVariant::kInteger)
        return (found.getType() & FVariant::kInteger) && found.getInt() == value.getInt();
    const char8* wanted = value.getString8();
    const char8* have = found.getString8();
    if (!wanted || !have) return false;
    const std::string haveText(have);
    // Texts are compared byte by byte, so case counts: "rock" is contained in "hard rock" but not
    // in "Rock".
    return conditionOperator == ICondition::kContains ? haveText.find(wanted) != std::string::npos
                                                      : haveText == wanted;
}

} // namespace Quelmarsh::TestHost
