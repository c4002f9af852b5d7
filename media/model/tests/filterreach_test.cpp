#include "media/model/io/rawfilter.h"
#include "media/model/server/filterreach.h"
#include "media/model/tests/filter_testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

using Raw::Filter;
using Testing::FilterRef;

// Judges a condition by its value text ("0", "1", "2") and records the attribute ids asked.
class ValueJudge : public IConditionTest
{
public:
    FilterReach test(ICondition* condition) override
    {
        asked.push_back(condition->getAttributeId());
        // Turns the first digit into the enum value: 2 gives kReachAll. The value must be a
        // non-empty text starting with 0, 1 or 2, as nothing is checked here.
        return FilterReach(condition->getValue().getString8()[0] - '0');
    }
    std::vector<std::string> asked;
};

FilterRef compoundOf(int32 compoundOperator, std::vector<std::pair<const char*, const char*>> children)
{
    FilterRef node(Filter::newCompound(compoundOperator));
    for (const auto& [id, reach] : children)
        node->appendChild(Filter::newCondition(id, kEqual, reach));
    return node;
}

TEST(FilterReach, AndTakesTheLeastAndStopsAtNone)
{
    ValueJudge judge;
    // The temporary FilterRef lives until the full expression ends, so the tree outlasts the
    // evaluation.
    EXPECT_EQ(evaluateFilterReach(compoundOf(kAnd, {{"a", "2"}, {"b", "1"}, {"c", "2"}}).get(), judge),
              kReachSome);
    EXPECT_EQ(evaluateFilterReach(compoundOf(kAnd, {{"a", "2"}, {"b", "2"}}).get(), judge), kReachAll);
    // The log grows across evaluations, so it is emptied before the one whose order is checked.
    judge.asked.clear();
    EXPECT_EQ(evaluateFilterReach(compoundOf(kAnd, {{"a", "1"}, {"b", "0"}, {"c", "2"}}).get(), judge),
              kReachNone);
    // With b at none, no later child can raise the least value, so c is not asked.
    EXPECT_EQ(judge.asked, (std::vector<std::string>{"a", "b"}));
}

TEST(FilterReach, OrTakesTheGreatestAndStopsAtAll)
{
    ValueJudge judge;
    EXPECT_EQ(evaluateFilterReach(compoundOf(kOr, {{"a", "0"}, {"b", "2"}, {"c", "1"}}).get(), judge),
              kReachAll);
    EXPECT_EQ(judge.asked, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(evaluateFilterReach(compoundOf(kOr, {{"a", "0"}, {"b", "1"}}).get(), judge), kReachSome);
    EXPECT_EQ(evaluateFilterReach(compoundOf(kOr, {{"a", "0"}, {"b", "0"}}).get(), judge), kReachNone);
}

TEST(FilterReach, EmptyCompoundsNullFiltersAndNegationsLeaveTheJudgementOpenOrUntouched)
{
    ValueJudge judge;
    EXPECT_EQ(evaluateFilterReach(compoundOf(kAnd, {}).get(), judge), kReachSome);
    EXPECT_EQ(evaluateFilterReach(compoundOf(kOr, {}).get(), judge), kReachSome);
    EXPECT_EQ(evaluateFilterReach(nullptr, judge), kReachSome);

    FilterRef negated(Filter::newCondition("a", kEqual, "0", true));
    // The judge says none and the result stays none: the evaluator does not invert a negated
    // condition but leaves that to the judge.
    EXPECT_EQ(evaluateFilterReach(negated.get(), judge), kReachNone);
    // A compound of another kind is asked for its condition view, which it has not.
    FilterRef other = compoundOf(2, {{"a", "0"}});
    // Had the child been asked, its 0 would have given none.
    EXPECT_EQ(evaluateFilterReach(other.get(), judge), kReachSome);

    FilterRef nested(Filter::newCompound(kAnd));
    nested->appendChild(Filter::newCondition("a", kEqual, "2"));
    Filter* inner = Filter::newCompound(kOr);
    inner->appendChild(Filter::newCondition("b", kEqual, "0"));
    nested->appendChild(inner);
    // The inner or has only a 0 and yields none, and the least of 2 and 0 is none for the whole
    // tree.
    EXPECT_EQ(evaluateFilterReach(nested.get(), judge), kReachNone);
}

} // namespace
} // namespace Quelmarsh::QmMedia
