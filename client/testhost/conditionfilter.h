#pragma once

#include "base/funknownimpl.h"
#include "base/fvariant.h"
#include "media/model/io/ifilter.h"

#include <optional>
#include <string>

namespace Quelmarsh::TestHost
{

// A host's query filter of one condition: attribute, operator and value. match is the
// host's own test of a set (the server evaluates the filter itself).
class ConditionFilter final : public FUnknownImpl::ImplementsImpl<QmMedia::IFilter, QmMedia::ICondition>
{
public:
    // With one reference for the caller; a text value or an integer.
    static ConditionFilter* withText(std::string attributeId, int32 conditionOperator, std::string text);
    static ConditionFilter* withInteger(std::string attributeId, int32 conditionOperator, int64 number);

    // "ATTR OP VALUE" with OP "=" or "contains", split at the first two blanks (the value
    // may hold blanks). A value that is a whole number is an integer, anything else a
    // text. Null when the text has another form.
    static ConditionFilter* parse(const std::string& text);

    // IFilter
    bool match(QmMedia::IAttributes* attributes) override;
    bool isEmpty() override { return false; }
    QmMedia::ICondition* getCondition() override { return this; }
    QmMedia::ICompoundFilter* getCompound() override { return nullptr; }

    // ICondition
    const char8* getAttributeId() override { return attribute.c_str(); }
    int32 getOperator() override { return conditionOperator; }
    const FVariant& getValue() override { return value; }
    bool isNegated() override { return false; }
    int32 queryExtra() override { return 0; }
    bool isWildcard() override { return attribute == "*"; }

private:
    ConditionFilter(std::string attributeId, int32 conditionOperator);

    const std::string attribute;
    const int32 conditionOperator;
    std::string text; // what a text value points at
    FVariant value;
};

// The whole number the text spells, or none (no sign other than a leading '-', no
// blanks, no fraction).
std::optional<int64> wholeNumberOf(const std::string& text);

} // namespace Quelmarsh::TestHost
