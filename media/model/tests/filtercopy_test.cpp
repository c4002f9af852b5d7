/*
 * Checks the two ways attribute records shape filtering: createCopy rewrites a condition's value
 * as text, and AttributesReader shows an attribute set's values as text. Both fixtures share one
 * small registry, so the same ids are known or unknown throughout. The reader tests cover lookup
 * by name and by index, refused changes, and the different answers a filter gives on the set and
 * on the reader.
 */
#include "media/model/io/attributesreader.h"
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
using Testing::RecordAccess;
using Testing::VariantCondition;

// Loop is a yes/no attribute, Tempo an integer; Unknown is not registered.
class FilterCopy : public ::testing::Test
{
protected:
    RecordAccess access{{{"Loop", kAttributeYesNo}, {"Tempo", kAttributeInteger}}};

    // Copies one condition and returns the value text of the copy. The source is negated, so a
    // copy that lost the flag would be noticed on each call.
    std::string copiedText(const char8* id, FVariant value)
    {
        VariantCondition source(id, kEqual, std::move(value), true);
        FilterRef copy(Filter::createCopy(&source, &access));
        EXPECT_TRUE(copy);
        // A fatal ASSERT needs a function returning void, so the missing copy is caught by hand
        // before it is used.
        if (!copy) return "<none>";
        EXPECT_STREQ(copy->getAttributeId(), id);
        EXPECT_TRUE(copy->isNegated());
        return copy->getValueText();
    }
};

TEST_F(FilterCopy, TurnsValuesIntoTheTextsTheRegistryGivesThem)
{
    EXPECT_EQ(copiedText("Loop", FVariant("Yes")), "1");
    EXPECT_EQ(copiedText("Loop", FVariant("maybe")), ""); // no such yes/no text: left empty
    EXPECT_EQ(copiedText("Tempo", FVariant(int64(120))), "120");
    EXPECT_EQ(copiedText("Unknown", FVariant(int64(120))), "120");
    // A real number is written with trailing zeros, so its text is not equal to the shorter 0.5.
    EXPECT_EQ(copiedText("Unknown", FVariant(0.5)), "0.5000000000000000");
    EXPECT_EQ(copiedText("Unknown", FVariant(u"Caf\u00e9")), "Caf\xC3\xA9");
    // An empty variant still yields a copy, with an empty text. It is not a reason to refuse.
    EXPECT_EQ(copiedText("Unknown", FVariant()), "");
}

TEST_F(FilterCopy, CopiesTheWholeTreeAndNeedsBothArguments)
{
    FilterRef source(Filter::newCompound(kOr));
    source->appendChild(Filter::newCondition("Loop", kContains, "Yes"));
    Filter* inner = Filter::newCompound(kAnd);
    inner->appendChild(Filter::newCondition("Tempo", kGreater, "90"));
    source->appendChild(inner);

    FilterRef copy(Filter::createCopy(source.get(), &access));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->getCompoundOperator(), kOr);
    ASSERT_EQ(copy->getCount(), 2);
    // Yes became 1 although the condition sits inside a compound, so values are converted at the
    // children too.
    EXPECT_STREQ(copy->getChild(0)->getCondition()->getValue().getString8(), "1");
    ICompoundFilter* copiedInner = copy->getChild(1)->getCompound();
    ASSERT_NE(copiedInner, nullptr);
    // The cast compares both nodes through the same base. Different addresses show that the inner
    // compound was copied, not shared with the source.
    EXPECT_NE(copiedInner, static_cast<ICompoundFilter*>(inner));
    EXPECT_EQ(copiedInner->getChild(0)->getCondition()->getOperator(), kGreater);

    EXPECT_FALSE(FilterRef(Filter::createCopy(nullptr, &access)));
    EXPECT_FALSE(FilterRef(Filter::createCopy(source.get(), nullptr)));
}

class AttributesReaderTest : public FilterCopy
{
protected:
    AttributeSet set{
        {{"Loop", FVariant(int64(1))}, {"Tempo", FVariant(int64(120))}, {"Unknown", FVariant("x")}}};
};

// The text of a variant as UTF-8, in whichever width the reader handed it out.
std::string readerText(const FVariant& value)
{
    if (value.getString8()) return value.getString8();
    if (!value.getString16()) return "<no text>";
    String text(value.getString16());
    text.toMultiByte(kCP_Utf8);
    // The std::string result takes its own copy of the characters before the local String is
    // destroyed.
    return text.text8();
}

TEST_F(AttributesReaderTest, ShowsRegisteredValuesAsTheirRawTextsAndHidesTheOthers)
{
    auto* reader = new AttributesReader(&access, set.get());
    FVariant value;
    ASSERT_EQ(reader->get("Tempo", value), kResultOk);
    EXPECT_EQ(readerText(value), "120");
    // Only the pointer is taken over, not the characters. The next get reuses value, so first
    // alone shows whether the earlier text survives.
    FVariant first; // points at the reader's text, whichever its width
    if (value.getString8())
        first.setString8(value.getString8());
    else
        first.setString16(value.getString16());

    ASSERT_EQ(reader->get("Loop", value), kResultOk);
    EXPECT_EQ(readerText(value), "1");
    EXPECT_EQ(readerText(first), "120"); // still valid: the reader keeps every text it handed out

    // A hidden attribute is still reported by contains and count; only its value is withheld.
    EXPECT_TRUE(reader->contains("Unknown"));
    EXPECT_EQ(reader->get("Unknown", value), kResultFalse);
    EXPECT_EQ(reader->get("Missing", value), kResultFalse);

    EXPECT_EQ(reader->count(), 3);
    EXPECT_STREQ(reader->nameAt(1), "Tempo");
    // Starts at 7 so that the 0 read below must have been written by the call.
    uint32 flags = 7;
    EXPECT_EQ(reader->getFlags("Tempo", flags), kResultOk);
    EXPECT_EQ(flags, 0u);
    EXPECT_STREQ(reader->getAt(1, flags, &value), "Tempo");
    EXPECT_EQ(readerText(value), "120");
    // Index 2 is Unknown. Asking for its value gives no name at all, while passing null for the
    // value still gives the name. A null result therefore need not mean the end of the list; index
    // 3 is the real end.
    EXPECT_EQ(reader->getAt(2, flags, &value), nullptr);
    EXPECT_STREQ(reader->getAt(2, flags, nullptr), "Unknown");
    EXPECT_EQ(reader->getAt(3, flags, &value), nullptr);
    reader->release();
}

TEST_F(AttributesReaderTest, RefusesEveryChange)
{
    auto* reader = new AttributesReader(&access, set.get());
    EXPECT_EQ(reader->set("Tempo", FVariant(int64(1)), 0), kResultFalse);
    EXPECT_EQ(reader->remove("Tempo"), kResultFalse);
    EXPECT_EQ(reader->setFlags("Tempo", 0x8), kResultFalse);
    reader->release();

    // Reads the set itself, after the reader is gone: the refused calls must not have reached it,
    // and releasing the reader must leave it usable.
    FVariant value;
    ASSERT_EQ(set->get("Tempo", value), kResultOk);
    EXPECT_EQ(value.getInt(), 120);
    uint32 flags = 1;
    ASSERT_EQ(set->getFlags("Tempo", flags), kResultOk);
    EXPECT_EQ(flags, 0u);
}

TEST_F(AttributesReaderTest, AFilterSeesOnlyWhatTheReaderShows)
{
    // On the set, the number 120 is compared with 12 for equality and fails. Through the reader
    // the same attribute is the text 120, which starts with 12.
    FilterRef tempo(Filter::newCondition("Tempo", kStartsWith, "12"));
    FilterRef unknown(Filter::newCondition("Unknown", kContains, "x"));
    auto* reader = new AttributesReader(&access, set.get());
    EXPECT_FALSE(tempo->match(set.get())); // a number: equality
    EXPECT_TRUE(tempo->match(reader));     // its text "120"
    EXPECT_TRUE(unknown->match(set.get()));
    EXPECT_FALSE(unknown->match(reader));
    reader->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia::Raw
