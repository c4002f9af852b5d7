#pragma once

#include "base/funknownimpl.h"
#include "base/fvariant.h"
#include "media/model/io/ifilter.h"

#include <optional>
#include <string>

namespace Quelmarsh::TestHost
{

// A condition as a host's command line spells it: "ATTR OP VALUE" with OP "=" or
// "contains", split at the first two blanks (the value may hold blanks).
struct ConditionText
{
    std::string attribute;
    int32 conditionOperator = QmMedia::ICondition::kInvalid;
    std::string value;
};

// The parts of the text, or none when it has another form.
std::optional<ConditionText> parseCondition(const std::string& text);

// A host's query filter of one condition: attribute, operator and value. match is the
// host's own test of a set (the server evaluates the filter itself).
class ConditionFilter final : public FUnknownImpl::ImplementsImpl<QmMedia::IFilter, QmMedia::ICondition>
{
public:
    // With one reference for the caller. The filter keeps a copy of the value (and of
    // its text).
    static ConditionFilter* create(std::string attributeId, int32 conditionOperator, const FVariant& value);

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
    ConditionFilter(std::string attributeId, int32 conditionOperator, const FVariant& value);

    const std::string attribute;
    const int32 conditionOperator;
    const FVariant value;
};

} // namespace Quelmarsh::TestHost
