#include "media/model/server/filterreach.h"

#include "media/model/io/ifilter.h"

namespace Quelmarsh::QmMedia
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

FilterReach evaluateFilterReach(IFilter* filter, IConditionTest& test)
{
    if (!filter) return kReachSome;
    ICompoundFilter* compound = filter->getCompound();
    const int32 compoundOperator = compound ? compound->getOperator() : kAnd;
    // A compound of another kind is judged as a condition, which it is not.
    if (compound && (compoundOperator == kAnd || compoundOperator == kOr))
    {
        const int32 count = compound->getCount();
        if (count <= 0) return kReachSome;
        // and: all until a child says otherwise, none settles it; or: the other way round.
        const FilterReach settled = compoundOperator == kAnd ? kReachNone : kReachAll;
        FilterReach result = compoundOperator == kAnd ? kReachAll : kReachNone;
        for (int32 index = 0; index < count; ++index)
        {
            IFilter* child = compound->getChild(index);
            if (!child) return kReachSome;
            const FilterReach reach = evaluateFilterReach(child, test);
            if (reach == settled) return settled;
            if (reach == kReachSome) result = kReachSome;
        }
        return result;
    }
    ICondition* condition = filter->getCondition();
    return condition ? test.test(condition) : kReachSome;
}

} // namespace Quelmarsh::QmMedia
