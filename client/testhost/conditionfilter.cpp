#include "client/testhost/conditionfilter.h"

#include "media/model/iattributes.h"

#include <charconv>

namespace Quelmarsh::TestHost
{

using QmMedia::ICondition;

std::optional<int64> wholeNumberOf(const std::string& text)
{
    int64 number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

ConditionFilter::ConditionFilter(std::string attributeId, int32 conditionOperator)
    : attribute(std::move(attributeId)), conditionOperator(conditionOperator)
{
}

ConditionFilter* ConditionFilter::withText(std::string attributeId, int32 conditionOperator, std::string text)
{
    auto* filter = new ConditionFilter(std::move(attributeId), conditionOperator);
    filter->text = std::move(text);
    filter->value.setString8(filter->text.c_str());
    return filter;
}

ConditionFilter* ConditionFilter::withInteger(std::string attributeId, int32 conditionOperator, int64 number)
{
    auto* filter = new ConditionFilter(std::move(attributeId), conditionOperator);
    filter->value.setInt(number);
    return filter;
}

ConditionFilter* ConditionFilter::parse(const std::string& text)
{
    const size_t firstBlank = text.find(' ');
    if (firstBlank == std::string::npos || firstBlank == 0) return nullptr;
    const size_t secondBlank = text.find(' ', firstBlank + 1);
    if (secondBlank == std::string::npos) return nullptr;
    const std::string attribute = text.substr(0, firstBlank);
    const std::string operatorText = text.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    const std::string valueText = text.substr(secondBlank + 1);
    if (valueText.empty()) return nullptr;

    int32 conditionOperator = ICondition::kInvalid;
    if (operatorText == "=")
        conditionOperator = ICondition::kEqual;
    else if (operatorText == "contains")
        conditionOperator = ICondition::kContains;
    else
        return nullptr;

    if (const std::optional<int64> number = wholeNumberOf(valueText))
        return withInteger(attribute, conditionOperator, *number);
    return withText(attribute, conditionOperator, valueText);
}

bool ConditionFilter::match(QmMedia::IAttributes* attributes)
{
    FVariant found;
    if (!attributes || attributes->get(attribute.c_str(), found) != kResultOk) return false;
    if (value.getType() & FVariant::kInteger)
        return (found.getType() & FVariant::kInteger) && found.getInt() == value.getInt();
    const char8* wanted = value.getString8();
    const char8* have = found.getString8();
    if (!wanted || !have) return false;
    const std::string haveText(have);
    return conditionOperator == ICondition::kContains ? haveText.find(wanted) != std::string::npos
                                                      : haveText == wanted;
}

} // namespace Quelmarsh::TestHost
