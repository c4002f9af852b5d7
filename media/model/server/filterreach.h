#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{

class ICondition;
class IFilter;

// How much of what lies under an object a filter can reach.
enum FilterReach : int32
{
    kReachNone = 0, // no medium under the object can match
    kReachSome = 1, // some may match; also the answer for everything undecided
    kReachAll = 2,
};

// The caller's judgement of one condition. Not reference counted.
class IConditionTest
{
public:
    virtual FilterReach test(ICondition* condition) = 0;

protected:
    ~IConditionTest() = default;
};

// Judges a whole filter tree with three-valued logic: and takes the least reach of its
// children, or the greatest, each stopping as soon as the answer is settled; an empty
// compound and an empty child slot reach some. Conditions go to the test; negation
// flags play no part.
FilterReach evaluateFilterReach(IFilter* filter, IConditionTest& test);

} // namespace Quelmarsh::QmMedia
