/*
 * One node class serves as both condition and compound, with a flag choosing which fields count.
 * match sends a condition to the shared comparison and lets a compound ask its children
 * recursively. getCondition and getCompound expose only the view that fits the node, so callers
 * can tell the kind by which one is not null.
 */
#include "media/model/io/rawfilter.h"

#include "media/model/conditionmatch.h"

#include <cstring>

namespace Quelmarsh::QmMedia::Raw
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

Filter* Filter::newCondition(const char8* attributeId, int32 conditionOperator, std::string valueText,
                             bool negated)
{
    auto* filter = new Filter;
    filter->attributeId = attributeId ? attributeId : "";
    filter->conditionOperator = conditionOperator;
    filter->valueText = std::move(valueText);
    filter->negated = negated;
    return filter;
}

Filter* Filter::newCompound(int32 compoundOperator)
{
    auto* filter = new Filter;
    filter->compound = true;
    filter->compoundOperator = compoundOperator;
    return filter;
}

Filter::~Filter()
{
    // The node owns one reference to each child, taken over in appendChild.
    for (Filter* child : children)
        child->release();
}

bool Filter::isEmpty()
{
    // A condition is empty when either its value or its attribute id is missing; a compound when
    // all its children are, so also when it has none.
    if (!compound) return valueText.empty() || attributeId.empty();
    for (Filter* child : children)
        if (!child->isEmpty()) return false;
    return true;
}

bool Filter::match(IAttributes* attributes)
{
    if (compound) return matchCompound(attributes);
    return conditionMatches(conditionOperator, attributeId.c_str(), getValue(), attributes, negated);
}

bool Filter::matchCompound(IAttributes* attributes)
{
    if (compoundOperator == kOr)
    {
        // Without this case a childless "or" would match nothing; here it answers as a childless
        // "and" does.
        if (children.empty()) return !negated;
        bool any = false;
        // Stops at the first match: for children answering false, true, false the third is never
        // asked.
        for (Filter* child : children)
            if ((any = child->match(attributes))) break;
        return any != negated;
    }
    if (compoundOperator == kAnd)
    {
        bool all = true;
        for (Filter* child : children)
            if (!(all = child->match(attributes))) break;
        return all != negated;
    }
    // An unknown operator matches nothing, whatever the negation flag says.
    return false;
}

ICondition* Filter::getCondition()
{
    return compound ? nullptr : static_cast<ICondition*>(this);
}

ICompoundFilter* Filter::getCompound()
{
    return compound ? static_cast<ICompoundFilter*>(this) : nullptr;
}

const char8* Filter::getAttributeId()
{
    return attributeId.c_str();
}

int32 Filter::getConditionOperator()
{
    return conditionOperator;
}

const FVariant& Filter::getValue()
{
    // The returned reference shows the member view, which the next call on this node sets again.
    valueView.setString8(valueText.c_str());
    return valueView;
}

bool Filter::isNegated()
{
    return negated;
}

int32 Filter::queryExtra()
{
    return 0;
}

bool Filter::isWildcard()
{
    return attributeId == "*";
}

int32 Filter::getCompoundOperator()
{
    return compoundOperator;
}

int32 Filter::getCount()
{
    return int32(children.size());
}

IFilter* Filter::getChild(int32 index)
{
    // Callers stay below getCount; an index outside answers null rather than reading astray.
    if (index < 0 || std::size_t(index) >= children.size()) return nullptr;
    return children[std::size_t(index)];
}

void Filter::appendChild(Filter* adopted)
{
    if (adopted) children.push_back(adopted);
}

} // namespace Quelmarsh::QmMedia::Raw
