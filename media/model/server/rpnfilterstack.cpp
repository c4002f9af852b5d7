/*
 * Turns postfix steps into a filter tree on a stack of counted filters. Conditions push leaves;
 * operators pop their operands, put them into a new compound and push that back, so a complete
 * expression ends as one element. The stack's reference moves along with each popped filter, and
 * the destructor releases what is left.
 */
#include "media/model/server/rpnfilterstack.h"

#include "base/fvariant.h"
#include "media/model/io/rawfilter.h"

#include <array>

namespace Quelmarsh::QmMedia::Raw
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

namespace
{

enum OperatorType : int32
{
    kAndStep = 0,
    kOrStep = 1,
    kNotStep = 2,
};

// The condition operator of each condition type.
constexpr std::array<int32, 10> kOperatorOfType{kEqual,       kGreater,  kLess,        kGreaterOrEqual,
                                                kLessOrEqual, kContains, kNotContains, kEmpty,
                                                kStartsWith,  kEndsWith};

} // namespace

RpnFilterStack::~RpnFilterStack()
{
    for (Filter* filter : stack)
        filter->release();
}

void RpnFilterStack::pushCondition(const char8* attributeId, int32 conditionType, const FVariant& value)
{
    // Keeps the table index within 0 to 9. A rejected condition leaves the stack unchanged, so a
    // later operator takes whatever lies there.
    if (conditionType < 0 || conditionType >= int32(kOperatorOfType.size())) return;
    const char8* text = value.getString8();
    // A std::string must not be built from a null pointer, so a value without 8-bit text becomes
    // an empty string.
    stack.push_back(Filter::newCondition(attributeId, kOperatorOfType[std::size_t(conditionType)],
                                         text ? std::string(text) : std::string()));
}

int32 RpnFilterStack::pushOperator(int32 operatorType)
{
    if (operatorType == kAndStep || operatorType == kOrStep)
    {
        Filter* node = Filter::newCompound(operatorType == kAndStep ? kAnd : kOr);
        node->appendChild(pop());
        node->appendChild(pop());
        stack.push_back(node);
    }
    else if (operatorType == kNotStep)
    {
        Filter* node = Filter::newCompound(kAnd);
        node->appendChild(pop());
        // Runs after the operand is appended, so the inversion applies to the compound with its
        // child in place.
        node->invert();
        stack.push_back(node);
    }
    return 0;
}

IFilter* RpnFilterStack::getFilter()
{
    return stack.empty() ? nullptr : stack.back();
}

Filter* RpnFilterStack::pop()
{
    if (stack.empty()) return nullptr;
    Filter* top = stack.back();
    stack.pop_back();
    return top;
}

} // namespace Quelmarsh::QmMedia::Raw
