/*
 * Checks filters that test an attribute set: single conditions, and compounds that join children
 * with and/or. Conditions are matched both through filter objects and directly through
 * conditionMatches, mostly from tables whose rows name the expected answer. The remaining tests
 * cover when a filter counts as empty, how its interfaces tell a condition from a compound, how
 * inversion rewrites a tree, and the texts of the operators. Children are created raw and handed
 * to their parent, while FilterRef holds the outermost filter.
 */
#include "media/model/conditionmatch.h"
#include "media/model/io/rawfilter.h"
#include "media/model/tests/filter_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia::Raw
{
namespace
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

using Testing::AttributeSet;
using Testing::FilterRef;

struct MatchCase
{
    // Printed when a row fails, as all rows run through the same check.
    const char* what;
    const char* id;
    int32 conditionOperator;
    const char* value;
    // Turns the finished result round, including the result for a missing attribute.
    bool negated;
    bool matches;
};

// Instrument "Acoustic Guitar", Name "Grand Piano", Title "Pianos", Tempo integer 120,
// Length real 120.0, Level integer 1, FileName "Grand Piano.wav".
AttributeSet sampleSet()
{
    // Tempo and Length hold the same number as integer and as real, so one text value can be tried
    // against both kinds. "Pianos" is there to contain "piano" without having it as a word.
    return AttributeSet({{"Instrument", FVariant("Acoustic Guitar")},
                         {"Name", FVariant("Grand Piano")},
                         {"Title", FVariant("Pianos")},
                         {"Tempo", FVariant(int64(120))},
                         {"Length", FVariant(120.0)},
                         {"Level", FVariant(int64(1))},
                         {"FileName", FVariant("Grand Piano.wav")}});
}

TEST(FilterMatch, ConditionsTestTheirAttributeAsTheDatabaseDoes)
{
    // Text that is no number compares as 0, so Level 1 is greater than "abc" and not less. A
    // missing attribute fails "contains" but passes "not contains" and "empty". With "*" the
    // negation applies to the whole search: "guitar" negated is false because one attribute has
    // it, although others do not. The not-empty and range operators fall back to equality, as do
    // "starts with" and "whole word" on numbers: 120 does not start with "12".
    const MatchCase cases[] = {
        {"contains, any case", "Instrument", kContains, "ACOUSTIC", false, true},
        {"equal, any case", "Instrument", kEqual, "acoustic guitar", false, true},
        {"equal integer", "Tempo", kEqual, "120", false, true},
        {"equal real", "Length", kEqual, "120", false, true},
        {"equal integer, other", "Tempo", kEqual, "121", false, false},
        {"no number counts as 0", "Level", kGreater, "abc", false, true},
        {"no number counts as 0, less", "Level", kLess, "abc", false, false},
        {"greater or equal", "Length", kGreaterOrEqual, "120", false, true},
        {"less or equal", "Tempo", kLessOrEqual, "119.5", false, false},
        {"not contains, missing", "Genre", kNotContains, "x", false, true},
        {"not contains, missing, negated", "Genre", kNotContains, "x", true, false},
        {"contains, missing", "Genre", kContains, "x", false, false},
        {"contains, missing, negated", "Genre", kContains, "x", true, true},
        {"not contains, present", "Instrument", kNotContains, "guitar", false, false},
        {"empty, missing", "Genre", kEmpty, "", false, true},
        {"empty, present", "Instrument", kEmpty, "", false, false},
        {"empty, present, negated", "Instrument", kEmpty, "", true, true},
        {"any attribute contains", "*", kContains, "guitar", false, true},
        {"any attribute contains, negated", "*", kContains, "guitar", true, false},
        {"no attribute contains", "*", kContains, "violin", false, false},
        {"no attribute contains, negated", "*", kContains, "violin", true, true},
        {"any attribute equals a number", "*", kEqual, "120", false, true},
        {"not empty is equality", "Instrument", kNotEmpty, "acoustic guitar", false, true},
        {"range is equality", "Tempo", kRange, "100", false, false},
        {"starts with", "Name", kStartsWith, "GRAND", false, true},
        {"starts with, inside", "Name", kStartsWith, "piano", false, false},
        {"ends with", "Name", kEndsWith, "ANO", false, true},
        {"ends with, negated", "Name", kEndsWith, "ANO", true, false},
        {"whole word", "Name", kContainsWord, "piano", false, true},
        {"whole word, first", "Name", kContainsWord, "grand", false, true},
        {"part of a word", "Title", kContainsWord, "piano", false, false},
        {"word before the extension of a file name", "FileName", kContainsWord, "piano", false, true},
        {"starts with on a number is equality", "Tempo", kStartsWith, "12", false, false},
        {"starts with on a number, equal", "Tempo", kStartsWith, "120", false, true},
        {"whole word on a number is equality", "Tempo", kContainsWord, "120", false, true},
    };
    AttributeSet set = sampleSet();
    for (const MatchCase& c : cases)
    {
        // A new condition is built for each row, while the set is shared by all of them.
        FilterRef condition(Filter::newCondition(c.id, c.conditionOperator, c.value, c.negated));
        EXPECT_EQ(condition->match(set.get()), c.matches) << c.what;
    }
}

TEST(FilterMatch, TheWordFormsFollowTheColumn)
{
    struct Case
    {
        const char* id;
        const char* text;
        bool matches;
    };
    // What ends a word depends on the attribute. For Name it is a space or the end of the text, so
    // "Piano.wav" fails. FileName also accepts the dot of an extension, but no slash. For url a
    // slash or space must stand before the word and a slash, dot or space after it; the ends of
    // the text do not count, so "Piano/x" and "Keys/Piano" both fail.
    const Case cases[] = {
        {"Name", "A Piano", true},           {"Name", "Piano B", true},
        {"Name", "A Piano B", true},         {"Name", "Piano", true},
        {"Name", "Piano.wav", false},        {"Name", "Keys/Piano/x", false},
        {"FileName", "Piano.wav", true},     {"FileName", "A Piano.wav", true},
        {"FileName", "Keys/Piano/x", false}, {"url", "/Keys/Piano/x", true},
        {"url", "/Keys/Piano.wav", true},    {"url", "/Keys/Piano A", true},
        {"url", "A Piano/x", true},          {"url", "Piano/x", false},
        {"url", "Keys/Piano", false},        {"Name", "A Pianos", false},
        {"Name", "APiano", false},
    };
    for (const Case& c : cases)
    {
        AttributeSet set({{c.id, FVariant(c.text)}});
        // Called without a filter object; the last argument is the negation.
        EXPECT_EQ(conditionMatches(kContainsWord, c.id, FVariant("piano"), set.get(), false), c.matches)
            << c.id << " " << c.text;
    }
}

TEST(FilterMatch, TheAnyAttributeConditionOnAnEmptySetMatchesOnlyNegated)
{
    AttributeSet empty;
    // With no attribute to look at, nothing can contain the text, so the plain form is false and
    // the negated one true.
    EXPECT_FALSE(conditionMatches(kContains, "*", FVariant("x"), empty.get(), false));
    EXPECT_TRUE(conditionMatches(kContains, "*", FVariant("x"), empty.get(), true));
}

TEST(FilterMatch, CompoundsJoinTheirChildren)
{
    AttributeSet set = sampleSet();
    FilterRef emptyOr(Filter::newCompound(kOr));
    FilterRef emptyAnd(Filter::newCompound(kAnd));
    // A code that is neither operator: it matches nothing, with or without children, whereas an
    // empty and/or matches every set.
    FilterRef other(Filter::newCompound(2));
    EXPECT_TRUE(emptyOr->match(set.get()));
    EXPECT_TRUE(emptyAnd->match(set.get()));
    EXPECT_FALSE(other->match(set.get()));

    FilterRef both(Filter::newCompound(kAnd));
    // The first child matches and the second does not, so the result shows that the later child is
    // also tested. The or below has its failing child first for the same reason.
    both->appendChild(Filter::newCondition("Tempo", kEqual, "120"));
    both->appendChild(Filter::newCondition("Instrument", kContains, "violin"));
    EXPECT_FALSE(both->match(set.get()));
    FilterRef either(Filter::newCompound(kOr));
    either->appendChild(Filter::newCondition("Instrument", kContains, "violin"));
    either->appendChild(Filter::newCondition("Tempo", kEqual, "120"));
    EXPECT_TRUE(either->match(set.get()));
    // A matching child does not help either, so the false above did not come from the compound
    // being empty.
    other->appendChild(Filter::newCondition("Tempo", kEqual, "120"));
    EXPECT_FALSE(other->match(set.get()));
}

TEST(Filter, EmptinessAndTheWildcard)
{
    FilterRef full(Filter::newCondition("Name", kEqual, "x"));
    // A condition is empty as soon as either its value or its id is missing.
    FilterRef noValue(Filter::newCondition("Name", kEqual, ""));
    FilterRef noId(Filter::newCondition("", kEqual, "x"));
    EXPECT_FALSE(full->isEmpty());
    EXPECT_TRUE(noValue->isEmpty());
    EXPECT_TRUE(noId->isEmpty());

    FilterRef compound(Filter::newCompound(kAnd));
    EXPECT_TRUE(compound->isEmpty());
    // The compound now has a child but still counts as empty, because that child is empty itself;
    // only the next, complete one changes the answer.
    compound->appendChild(Filter::newCondition("Name", kEqual, ""));
    EXPECT_TRUE(compound->isEmpty());
    compound->appendChild(Filter::newCondition("Name", kEqual, "x"));
    EXPECT_FALSE(compound->isEmpty());

    // Only the exact text "*" is the wildcard; a doubled star or a trailing space makes it an
    // ordinary id.
    for (const char* id : {"**", "", "* ", "Name"})
    {
        FilterRef condition(Filter::newCondition(id, kContains, "x"));
        EXPECT_FALSE(condition->isWildcard()) << id;
    }
    FilterRef any(Filter::newCondition("*", kContains, "x"));
    EXPECT_TRUE(any->isWildcard());
}

TEST(Filter, AnswersItsThreeViewsAndTheirKindsApart)
{
    FilterRef condition(Filter::newCondition("Name", kEqual, "x"));
    FilterRef compound(Filter::newCompound(kOr));
    EXPECT_EQ(compound->getCondition(), nullptr);
    EXPECT_EQ(condition->getCompound(), nullptr);
    ASSERT_NE(condition->getCondition(), nullptr);
    EXPECT_EQ(condition->getCondition()->getOperator(), kEqual);
    EXPECT_EQ(compound->getCompound()->getOperator(), kOr);
    EXPECT_EQ(compound->getChild(0), nullptr); // beyond the count

    void* view = nullptr;
    // A condition answers the compound interface as well, so a successful query does not tell the
    // kind. Callers need getCondition and getCompound, which give null for the wrong one.
    ASSERT_EQ(condition->queryInterface(ICompoundFilter::iid, &view), kResultOk);
    EXPECT_EQ(view, static_cast<ICompoundFilter*>(condition.get()));
    // Gives back the reference that the query added.
    static_cast<ICompoundFilter*>(view)->release();
    EXPECT_EQ(condition->queryInterface(IFilter::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(condition->queryInterface(IAttributeAccess::iid, &view), kNoInterface);
}

TEST(Filter, InvertAppliesDeMorgansRuleDownToTheLeaves)
{
    // and[x, or[y, z]] with x contains, y not-contains, z equal
    FilterRef filter(Filter::newCompound(kAnd));
    filter->appendChild(Filter::newCondition("X", kContains, "x"));
    Filter* inner = Filter::newCompound(kOr);
    inner->appendChild(Filter::newCondition("Y", kNotContains, "y"));
    inner->appendChild(Filter::newCondition("Z", kEqual, "z"));
    // The inner compound belongs to the outer filter from here on, so it is not released
    // separately.
    filter->appendChild(inner);

    // Inverting turns "and" into "or" and back at each level, and passes the inversion down: the
    // result is or[x not-contains, and[y contains, not z equal]].
    filter->invert();
    EXPECT_EQ(filter->getCompoundOperator(), kOr);
    ICondition* x = filter->getChild(0)->getCondition();
    EXPECT_EQ(x->getOperator(), kNotContains);
    // The swapped operator already carries the inversion; a negation flag on top would cancel it.
    EXPECT_FALSE(x->isNegated());
    ICompoundFilter* yz = filter->getChild(1)->getCompound();
    ASSERT_NE(yz, nullptr);
    EXPECT_EQ(yz->getOperator(), kAnd);
    EXPECT_EQ(yz->getChild(0)->getCondition()->getOperator(), kContains);
    ICondition* z = yz->getChild(1)->getCondition();
    // Equality keeps its operator and is inverted through the flag instead.
    EXPECT_EQ(z->getOperator(), kEqual);
    EXPECT_TRUE(z->isNegated());
}

TEST(Filter, OperatorTexts)
{
    // The spaces on both sides belong to the text. Codes without a name, such as 14 and -7, show
    // their number in the brackets, while an unknown compound code gives " ERROR ".
    const std::pair<int32, const char*> conditions[] = {
        {kEqual, " = "},
        {kGreater, " > "},
        {kLess, " < "},
        {kGreaterOrEqual, " >= "},
        {kLessOrEqual, " <= "},
        {kContains, " <contains> "},
        {kNotContains, " <!contains> "},
        {kEmpty, " <empty> "},
        {kNotEmpty, " <!empty> "},
        {kComplex, " <complex> "},
        {kRange, " <range> "},
        {kContainsWord, " <containsW> "},
        {kStartsWith, " <startsWith> "},
        {kEndsWith, " <endsWith> "},
        {kInvalid, " <invalid> "},
        {14, " <14> "},
        {-7, " <-7> "},
    };
    for (const auto& [code, text] : conditions)
        EXPECT_EQ(Filter::conditionOperatorText(code), text) << code;
    EXPECT_EQ(Filter::compoundOperatorText(kAnd), " AND ");
    EXPECT_EQ(Filter::compoundOperatorText(kOr), " OR ");
    EXPECT_EQ(Filter::compoundOperatorText(2), " ERROR ");
}

} // namespace
} // namespace Quelmarsh::QmMedia::Raw
