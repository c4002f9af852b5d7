/*
 * Feeds conditions and operators in postfix order to a filter stack and compares the resulting
 * tree with a short text. A condition is pushed as an operand; operator 0 (and) or 1 (or) takes
 * operands from the top and pushes a compound, while 2 negates the top entry. getFilter shows the
 * top of the stack, and shapeOf renders it recursively, so one string comparison covers operators,
 * child order and negation.
 */
#include "base/fvariant.h"
#include "media/model/io/ifilter.h"
#include "media/model/server/rpnfilterstack.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia::Raw
{
namespace
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

// The tree as text: conditions by attribute id, a trailing ' for a negated one and ~
// for not-contains; compounds as and[...] and or[...].
std::string shapeOf(IFilter* filter)
{
    if (!filter) return "null";
    if (ICondition* condition = filter->getCondition())
    {
        std::string text = condition->getAttributeId();
        if (condition->getOperator() == kNotContains) text += "~";
        if (condition->isNegated()) text += "'";
        return text;
    }
    // Whatever is not a condition is treated as a compound, so a third kind of filter would need
    // its own branch before this line.
    ICompoundFilter* compound = filter->getCompound();
    std::string text = compound->getOperator() == kAnd ? "and[" : "or[";
    for (int32 index = 0; index < compound->getCount(); ++index)
        text += (index ? ", " : "") + shapeOf(compound->getChild(index));
    return text + "]";
}

struct Stack
{
    Stack() : stack(new RpnFilterStack) {}
    ~Stack() { stack->release(); }
    RpnFilterStack* operator->() const { return stack; }
    void condition(const char* id, int32 type = 0) { stack->pushCondition(id, type, FVariant("v")); }
    std::string shape() const { return shapeOf(stack->getFilter()); }
    RpnFilterStack* stack;
};

TEST(RpnFilterStack, OperatorsTakeTheTopFirst)
{
    Stack s;
    s.condition("a");
    s.condition("b");
    s.condition("c");
    s->pushOperator(0);
    // The stack now holds a and and[c, b]. The compound is on top, so it becomes the first child
    // of the or.
    s->pushOperator(1);
    EXPECT_EQ(s.shape(), "or[and[c, b], a]");
}

TEST(RpnFilterStack, NotNegatesItsOperandDownToTheLeaves)
{
    Stack contains;
    contains.condition("a", 5);
    contains->pushOperator(2);
    // Contains has an opposite operator, so negation swaps it and sets no mark. The result is
    // wrapped in an or with one child.
    EXPECT_EQ(contains.shape(), "or[a~]");

    Stack equal;
    equal.condition("a", 0);
    equal.condition("b", 6);
    equal->pushOperator(1);
    // Negating or[b, a] turns the or into an and. Type 6, not-contains, flips to plain contains
    // for b, while equal has no opposite here and a gets the negated mark.
    equal->pushOperator(2);
    EXPECT_EQ(equal.shape(), "or[and[b, a']]");
}

TEST(RpnFilterStack, ConditionTypesMapToOperatorsAndUnknownStepsPushNothing)
{
    // The position in this table is the type code, so the order of the entries matters.
    const int32 expected[] = {kEqual,    kGreater,     kLess,  kGreaterOrEqual, kLessOrEqual,
                              kContains, kNotContains, kEmpty, kStartsWith,     kEndsWith};
    for (int32 type = 0; type < 10; ++type)
    {
        Stack s;
        s->pushCondition("a", type, FVariant("v"));
        ASSERT_NE(s->getFilter(), nullptr);
        EXPECT_EQ(s->getFilter()->getCondition()->getOperator(), expected[type]) << type;
    }

    Stack s;
    EXPECT_EQ(s->getFilter(), nullptr);
    s->pushCondition("a", 10, FVariant("v"));
    s->pushCondition("a", -1, FVariant("v"));
    s->pushOperator(3);
    EXPECT_EQ(s->getFilter(), nullptr);
    s.condition("a");
    s->pushOperator(3);
    EXPECT_EQ(s.shape(), "a");
}

TEST(RpnFilterStack, KeepsOnlyEightBitTextValuesAndBuildsFromAShortStack)
{
    Stack s;
    s->pushCondition("n", 0, FVariant(int64(5)));
    EXPECT_STREQ(s->getFilter()->getCondition()->getValue().getString8(), "");
    s->pushCondition("t", 0, FVariant("text"));
    EXPECT_STREQ(s->getFilter()->getCondition()->getValue().getString8(), "text");

    Stack empty;
    // An operator on an empty stack still pushes a compound, which then serves as an ordinary
    // operand.
    empty->pushOperator(1);
    EXPECT_EQ(empty.shape(), "or[]");
    empty.condition("a");
    empty->pushOperator(0);
    EXPECT_EQ(empty.shape(), "and[a, or[]]");

    Stack one;
    one.condition("a");
    one->pushOperator(1);
    EXPECT_EQ(one.shape(), "or[a]");
}

} // namespace
} // namespace Quelmarsh::QmMedia::Raw
