/*
 * Checks how a tree of filter conditions becomes the text of an SQL WHERE clause, first as plain
 * strings and then by running the text on a table with a few rows. The helpers build a tree, a
 * FilterRef takes it over, and filterToSql appends the translation to a given text, looking up
 * attributes in a registry and columns in a media table. When nothing can be translated it answers
 * false and must leave the text as it was. The last test covers the rule that decides which values
 * are written as bare numbers.
 */
#include "media/database/filtersql.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/model/tests/filter_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using QmMedia::Testing::FilterRef;
using QmMedia::Testing::RecordAccess;
using enum ICondition::Operator;

// New nodes with their one reference, which a parent or a FilterRef takes over.
Raw::Filter* condition(const char8* id, int32 code, const std::string& value, bool negated = false)
{
    return Raw::Filter::newCondition(id, code, value, negated);
}

// Builds a node from the leaves up: each child hands its one reference to the new parent, so a
// caller keeps just the root and wraps that in a FilterRef.
Raw::Filter* compound(int32 kind, std::initializer_list<Raw::Filter*> children)
{
    Raw::Filter* node = Raw::Filter::newCompound(kind);
    for (Raw::Filter* child : children)
        node->appendChild(child);
    return node;
}

// Compares text alone: the table is made without a database, and its columns matter just to the
// test of the "*" condition.
class FilterSql : public ::testing::Test
{
protected:
    FilterSql()
        : registry({{"FileName", kAttributeText},
                    {"FilePath", kAttributeUrl},
                    {"Artist", kAttributeText},
                    {"Genre", kAttributeText},
                    {"Count", kAttributeInteger},
                    {"Speed", kAttributeReal},
                    {"Loop", kAttributeYesNo}}),
          table(owned(new MediaTable(nullptr)))
    {
    }

    // The text appended to an empty out text, or "<false>".
    std::string sql(IFilter* filter, bool raw = false)
    {
        // Each translation gets a context of its own, so the raw setting of one check does not
        // carry over to the next.
        FilterSqlContext context(*table);
        context.setRawValues(raw);
        String out;
        // A false answer with text left behind gets its own marker, so it cannot pass for a clean
        // "<false>".
        if (!filterToSql(context, out, filter, registry))
            return out.isEmpty() ? "<false>" : "<false, changed>";
        return Sqlite::utf8Copy(out).text8();
    }

    RecordAccess registry;
    IPtr<MediaTable> table;
};

// Most expected texts start with a space, so they can be appended straight after WHERE or AND.
TEST_F(FilterSql, EachOperatorHasItsTextAndNumberForm)
{
    struct Case
    {
        const char8* id;
        int32 code;
        const char* value;
        const char* expected;
    };
    // Equality on "FileName" also takes the name followed by a dot, so "Drum" finds "Drum.wav".
    // The text form of less-or-equal adds LIKE 'b%' because "bass" sorts after "b" and would be
    // left out. Not-contains asks for NULL as well, since NULL NOT LIKE gives NULL and drops the
    // row. On number columns, contains, starts-with and ends-with shrink to an equality. The
    // column url is written without quotes and has extra word patterns with slashes.
    const Case cases[] = {
        {"FileName", kEqual, "Drum", R"( ("FileName" LIKE 'Drum' OR "FileName" LIKE 'Drum.%'))"},
        {"Artist", kEqual, "O'Hara", R"( "Artist"='O''Hara')"},
        {"Artist", kNotEmpty, "x", R"( "Artist"='x')"},
        {"Artist", kGreater, "b", R"( "Artist">'b')"},
        {"Artist", kLess, "b", R"( "Artist"<'b')"},
        {"Artist", kGreaterOrEqual, "b", R"( "Artist">='b')"},
        {"Artist", kLessOrEqual, "b", R"( ("Artist"<='b' OR "Artist" LIKE 'b%'))"},
        {"Artist", kContains, "a_b%", R"( "Artist" LIKE '%a_b%%')"},
        {"Artist", kNotContains, "x", R"( ("Artist" IS NULL OR "Artist" NOT LIKE '%x%'))"},
        {"Artist", kEmpty, "x", R"( "Artist" IS NULL)"},
        {"Artist", kContainsWord, "Kick",
         R"( ("Artist" LIKE 'Kick' OR "Artist" LIKE '% Kick' OR "Artist" LIKE 'Kick %' OR "Artist" LIKE '% Kick %'))"},
        {"FileName", kContainsWord, "Kick",
         R"( ("FileName" LIKE 'Kick' OR "FileName" LIKE '% Kick' OR "FileName" LIKE 'Kick %' OR )"
         R"("FileName" LIKE '% Kick %' OR "FileName" LIKE 'Kick.%' OR "FileName" LIKE '% Kick.%'))"},
        {"url", kContainsWord, "Kick",
         R"( (url LIKE 'Kick' OR url LIKE '% Kick' OR url LIKE 'Kick %' OR url LIKE '% Kick %' OR )"
         R"(url LIKE 'Kick.%' OR url LIKE '% Kick.%' OR url LIKE '%/Kick/%' OR url LIKE '%/Kick %' OR )"
         R"(url LIKE '% Kick/%' OR url LIKE '%/Kick.%'))"},
        {"Artist", kStartsWith, "Ab", R"( "Artist" LIKE 'Ab%')"},
        {"Artist", kEndsWith, "Ab", R"( "Artist" LIKE '%Ab')"},
        {"Count", kEqual, "120", R"( "Count"=120)"},
        {"Count", kGreater, "-3", R"( "Count">-3)"},
        {"Count", kLessOrEqual, "7", R"( "Count"<=7)"},
        {"Count", kContains, "120", R"( "Count"=120)"},
        {"Count", kNotContains, "120", R"( ("Count" IS NULL OR "Count"!=120))"},
        {"Count", kContainsWord, "5", R"( "Count"=5)"},
        {"Count", kStartsWith, "5", R"( "Count"=5)"},
        {"Count", kEndsWith, "5", R"( "Count"=5)"},
        {"Count", kEmpty, "5", R"( "Count" IS NULL)"},
        {"Loop", kEqual, "1", R"( "Loop"=1)"},
        {"Count", kInvalid, "5", "<false>"},
        {"Unknown", kEqual, "5", "<false>"},
    };
    for (const Case& c : cases)
    {
        // The FilterRef owns the new node and lets go of it at the end of each round.
        FilterRef filter(condition(c.id, c.code, c.value));
        EXPECT_EQ(sql(filter.get()), c.expected) << c.id << " " << c.code << " " << c.value;
    }
}

TEST_F(FilterSql, RawValuesAreTakenAsTheyAre)
{
    // "12a" is no number, so with raw values the integer column is searched as text. "120" is
    // still written as a number in the same mode.
    FilterRef rawText(condition("Count", kContains, "12a"));
    EXPECT_EQ(sql(rawText.get(), true), R"( "Count" LIKE '%12a%')");
    FilterRef rawNumber(condition("Count", kContains, "120"));
    EXPECT_EQ(sql(rawNumber.get(), true), R"( "Count"=120)");
    // Raw does not mean unescaped: the single quote is still doubled, and the letter outside ASCII
    // comes through unchanged.
    FilterRef quoted(condition("Artist", kEqual, "it's ü"));
    EXPECT_EQ(sql(quoted.get(), true), R"( "Artist"='it''s ü')");
}

TEST_F(FilterSql, CompoundsParenthesiseOnlyTheOtherKind)
{
    FilterRef andWithOr(
        compound(ICompoundFilter::kAnd, {condition("Count", kEqual, "1"),
                                         compound(ICompoundFilter::kOr, {condition("Artist", kEqual, "b"),
                                                                         condition("Genre", kEqual, "c")})}));
    // AND binds tighter than OR in SQL, so without the parentheses the text would mean (Count=1
    // AND Artist='b') OR Genre='c'.
    EXPECT_EQ(sql(andWithOr.get()), R"( "Count"=1 AND ("Artist"='b' OR "Genre"='c'))");

    FilterRef rootOr(
        compound(ICompoundFilter::kOr, {condition("Artist", kEqual, "b"), condition("Genre", kEqual, "c")}));
    // An OR at the root is put in parentheses too, and its text starts with the parenthesis and no
    // space. After WHERE this is still valid SQL.
    EXPECT_EQ(sql(rootOr.get()), R"(("Artist"='b' OR "Genre"='c'))");

    // Nested compounds of the same kind flatten; a negated condition keeps its NOT.
    FilterRef nested(compound(
        ICompoundFilter::kAnd,
        {compound(ICompoundFilter::kAnd, {condition("Count", kEqual, "1"), condition("Count", kLess, "9")}),
         condition("Artist", kContains, "V", true)}));
    // NOT before LIKE gives NULL for a row without an artist, so such a row is not selected. The
    // not-contains operator differs here, as it asks for NULL itself.
    EXPECT_EQ(sql(nested.get()), R"( "Count"=1 AND "Count"<9 AND NOT "Artist" LIKE '%V%')");

    // An OR that keeps one child is a single text and needs no parentheses.
    FilterRef pruned(compound(ICompoundFilter::kOr,
                              {condition("Unknown", kEqual, "x"),
                               compound(ICompoundFilter::kAnd,
                                        {condition("Count", kEqual, "1"), condition("Loop", kEqual, "0")})}));
    // The AND keeps its parentheses although it is the one child left of the OR: they depend on
    // the kind of the parent, not on how many children remain.
    EXPECT_EQ(sql(pruned.get()), R"( ("Count"=1 AND "Loop"=0))");
    FilterRef single(
        compound(ICompoundFilter::kOr, {condition("Unknown", kEqual, "x"), condition("Count", kEqual, "1")}));
    EXPECT_EQ(sql(single.get()), R"( "Count"=1)");
}

TEST_F(FilterSql, NothingLeftLeavesTheTextAlone)
{
    // Both children come to nothing, one for its unknown id and the other for having no children,
    // so the compound around them has nothing to say either.
    FilterRef gone(compound(ICompoundFilter::kAnd,
                            {condition("Unknown", kEqual, "x"), compound(ICompoundFilter::kOr, {})}));
    FilterSqlContext context(*table);
    // The text is filled beforehand to show that a refused filter, or a null one, adds nothing,
    // not even a space.
    String out(static_cast<const char8*>("WHERE"));
    EXPECT_FALSE(filterToSql(context, out, gone.get(), registry));
    EXPECT_FALSE(filterToSql(context, out, nullptr, registry));
    EXPECT_STREQ(out.text8(), "WHERE");

    // A compound kind without a word drops out instead of gluing its children together.
    FilterRef odd(compound(7, {condition("Count", kEqual, "1"), condition("Count", kEqual, "2")}));
    EXPECT_EQ(sql(odd.get()), "<false>");
}

TEST_F(FilterSql, AllAttributesConditionAsksEveryColumn)
{
    // The "*" condition runs over the columns of the table, not over the registry: the registry
    // knows seven attributes, but the text names the three added here, in the order they were
    // added.
    for (const char8* id : {"Artist", "Genre", "FileName"})
        ASSERT_TRUE(table->addColumnRecord(registry.lookupAttributeRecord(id)));
    FilterRef any(condition("*", kContains, "Kick"));
    EXPECT_EQ(sql(any.get()),
              R"( ("Artist" LIKE '%Kick%' OR "Genre" LIKE '%Kick%' OR "FileName" LIKE '%Kick%'))");
    // The NOT stands before the whole group, so a row must fail the condition in each of the
    // columns.
    FilterRef notAny(condition("*", kContains, "Kick", true));
    EXPECT_EQ(sql(notAny.get()),
              R"( NOT ("Artist" LIKE '%Kick%' OR "Genre" LIKE '%Kick%' OR "FileName" LIKE '%Kick%'))");
}

// Runs translated text on SQLite, which shows what the string comparisons cannot: that it parses
// and how NULL and LIKE act on rows.
class FilterSqlOnAFile : public MediaFileFixture
{
protected:
    RecordAccess registry{
        {{"FileName", kAttributeText}, {"Artist", kAttributeText}, {"Count", kAttributeInteger}}};
};

TEST_F(FilterSqlOnAFile, TranslatedTextSelectsTheRightRows)
{
    createMediaTable({registry.lookupAttributeRecord("FileName"), registry.lookupAttributeRecord("Artist"),
                      registry.lookupAttributeRecord("Count")});
    // The rows sit on the edges of the patterns: a bare name, the name with an extension, a longer
    // word that starts the same, and the word after a space. Row 3 has no artist and row 4 no
    // count, for the conditions that deal with NULL.
    ASSERT_TRUE(exec(
        "INSERT INTO media (id, url, FileName, Artist, Count) VALUES "
        "(1, 'file://1/Drum', 'Drum', 'O''Hara', 120), (2, 'file://1/Drum.wav', 'Drum.wav', 'Hara', 12), "
        "(3, 'file://1/Drumkit.wav', 'Drumkit.wav', NULL, 120), (4, 'file://1/Loop Drum', 'Loop Drum', "
        "'x', NULL)"));
    // Takes over the node, appends its translation to the start of a query and gives the matching
    // ids. ORDER BY fixes their order, which SQL otherwise leaves open.
    auto select = [&](Raw::Filter* adopted)
    {
        FilterRef filter(adopted);
        FilterSqlContext context(*table);
        String where(static_cast<const char8*>("SELECT id FROM media WHERE"));
        EXPECT_TRUE(filterToSql(context, where, filter.get(), registry));
        return column(std::string(Sqlite::utf8Copy(where).text8()) + " ORDER BY id");
    };
    // Row 2 matches through 'Drum.%'. "Drumkit.wav" has no dot right after the word and stays out.
    EXPECT_EQ(select(condition("FileName", kEqual, "Drum")), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(select(condition("Artist", kEqual, "O'Hara")), std::vector<std::string>{"1"});
    // Row 4, "Loop Drum", comes in through the pattern '% Drum'. Row 3 stays out because the word
    // goes on after "Drum".
    EXPECT_EQ(select(condition("FileName", kContainsWord, "Drum")),
              (std::vector<std::string>{"1", "2", "4"}));
    // Count is compared as a number, so row 2 with 12 passes, and row 4 passes through the IS NULL
    // part.
    EXPECT_EQ(select(condition("Count", kNotContains, "120")), (std::vector<std::string>{"2", "4"}));
    // Row 2 meets the count and row 3 the missing artist.
    EXPECT_EQ(select(compound(ICompoundFilter::kOr,
                              {condition("Count", kEqual, "12"), condition("Artist", kEmpty, "")})),
              (std::vector<std::string>{"2", "3"}));
}

// A value that passes isNumericValue may stand in the SQL without quotes, so the check takes a
// narrow form and does not try to read whatever SQLite would read.
TEST(FilterSqlNumbers, OnlyPlainNumbersGoUnquoted)
{
    RecordAccess registry({{"Count", kAttributeInteger},
                           {"Speed", kAttributeReal},
                           {"Loop", kAttributeYesNo},
                           {"Artist", kAttributeText}});
    struct Case
    {
        const char8* id;
        const char16* value;
        bool numeric;
    };
    // A real needs at least one digit and may have one point at either end, so "-.5" and "5." pass
    // while "." and "-" fail. An exponent is refused. An integer takes a leading minus but no
    // point or space. The yes/no kind takes just "0" and "1", so "10" fails although it is made of
    // both. For a text attribute even "1" is no number.
    const Case cases[] = {
        {"Speed", u"-.5", true},    {"Speed", u"5.", true},   {"Speed", u"12", true},
        {"Speed", u"1.2.3", false}, {"Speed", u".", false},   {"Speed", u"-", false},
        {"Speed", u"1e5", false},   {"Speed", u"", false},    {"Count", u"-12", true},
        {"Count", u"1.5", false},   {"Count", u"12a", false}, {"Count", u"--1", false},
        {"Count", u" 1", false},    {"Loop", u"1", true},     {"Loop", u"0", true},
        {"Loop", u"2", false},      {"Loop", u"10", false},   {"Artist", u"1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNumericValue(String(c.value), registry.lookupAttributeRecord(c.id)), c.numeric)
            << c.id << " " << String(c.value).text8();
    // Without a record there is no kind to judge by, and the answer is false.
    EXPECT_FALSE(isNumericValue(String(u"1"), nullptr));
    // 8-bit text counts as well.
    EXPECT_TRUE(
        isNumericValue(String(static_cast<const char8*>("-4")), registry.lookupAttributeRecord("Count")));
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
