/*
 * Checks CmVariant's comparisons, its conversion to text and numbers, its ownership, and its
 * exchange with FVariant. Small builders give variants that borrow their text, so a test can tell
 * borrowing from copying by pointers, reference counts and the kOwner flag. Two orders are
 * covered: compareValue weighs a number against a text as numbers, while compareFVariants puts the
 * kind first. Cm objects are borrowed until a copy is taken; foreign ones are held through a
 * wrapper that has a reference of its own.
 */
#include "cm/cmvariant.h"

#include "base/fstring.h"
#include "cm/cmbtreeset.h"
#include "cm/cmdelegatingunknown.h"
#include "cm/cmstring.h"
#include "cm/cmtime.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Quelmarsh
{
namespace
{

// A foreign object that only counts its references.
class CountedForeign : public FUnknown
{
public:
    // Answers for FUnknown alone, so a caller that asks for anything else gets null and has to
    // treat the object as foreign.
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid)
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    // Never deletes: the object lives on a test's stack, and the count must stay readable after
    // the last holder lets go.
    uint32 release() override { return uint32(--references); }

    int references = 1;
};

CmVariant integer(int64 value)
{
    CmVariant v;
    v.setInt(value);
    return v;
}

CmVariant real(double value)
{
    CmVariant v;
    v.setFloat(value);
    return v;
}

CmVariant text8(const char8* text)
{
    CmVariant v;
    // With false the variant keeps the pointer, so the characters have to outlive it.
    v.setString8(text, false);
    return v;
}

CmVariant text16(const char16* text)
{
    CmVariant v;
    v.setString16(text, false);
    return v;
}

// The value's text, or "untouched" when it has none to give.
std::string textOrUntouched(const CmVariant& v)
{
    // getString leaves its argument alone when there is no text, so the marker survives in that
    // case.
    String text(u"untouched");
    v.getString(text);
    return text.text8();
}

TEST(CmVariant, EqualityMixesKindsAsNumbersUnlessBothAreTexts)
{
    struct Case
    {
        const char* name;
        CmVariant a, b;
        bool equal;
    };
    // Two texts are equal only as texts, whatever their widths, so "3" and u"3.0" differ although
    // the integer 3 equals both "3" and 3.0.
    const Case cases[] = {
        {"two empty", CmVariant(), CmVariant(), true},
        {"empty and 0", CmVariant(), integer(0), false},
        {"3 and 3.0", integer(3), real(3.0), true},
        {"3 and \"3\"", integer(3), text8("3"), true},
        {"3.0 and \"3\"", real(3.0), text8("3"), true},
        {"\"3\" and u\"3.0\"", text8("3"), text16(u"3.0"), false},
        {"\"ab\" and u\"ab\"", text8("ab"), text16(u"ab"), true},
        {"null and \"\"", text8(nullptr), text8(""), true},
        {"null and \"a\"", text8(nullptr), text8("a"), false},
        {"u\"a\" and u\"A\"", text16(u"a"), text16(u"A"), false},
        {"u null and u\"\"", text16(nullptr), text16(u""), true},
        {"7 and 8", integer(7), integer(8), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.equals(c.b), c.equal) << c.name;
        EXPECT_EQ(c.b.equals(c.a), c.equal) << c.name;
    }
}

TEST(CmVariant, OrdersTextsAsTextsAndEverythingElseAsNumbers)
{
    struct Case
    {
        const char* name;
        CmVariant a, b;
        int sign;
    };
    // An empty variant and 0 compare 0 here, though equals tells them apart. As texts "10" comes
    // before "9" because '1' is below '9'; as soon as one side is a number, 10 is above 9. The big
    // integers differ by 1 at 2^53, where a double can no longer hold the difference, so two
    // integers must not be compared through one.
    const Case cases[] = {
        {"empty and 0", CmVariant(), integer(0), 0},
        {"\"c\" and \"a\"", text8("c"), text8("a"), 1},
        {"\"10\" and \"9\"", text8("10"), text8("9"), -1},
        {"u\"10\" and \"9\"", text16(u"10"), text8("9"), -1},
        {"10 and \"9\"", integer(10), text8("9"), 1},
        {"2.5 and 2", real(2.5), integer(2), 1},
        {"NaN and 1", real(NAN), integer(1), -1},
        {"1 and NaN", integer(1), real(NAN), -1},
        {"big integers", integer((int64(1) << 53) + 1), integer(int64(1) << 53), 1},
    };
    for (const Case& c : cases)
    {
        int result = c.a.compareValue(c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.name;
    }
}

TEST(CmVariant, TextForms)
{
    EXPECT_EQ(textOrUntouched(real(2.5)), "2.50");
    EXPECT_EQ(textOrUntouched(integer(-7)), "-7");
    EXPECT_EQ(textOrUntouched(text8("abc")), "abc");
    EXPECT_EQ(textOrUntouched(text8(nullptr)), "");
    EXPECT_EQ(textOrUntouched(text16(u"wide")), "wide");
    EXPECT_EQ(textOrUntouched(CmVariant()), "untouched");

    CmString name("Kick 01");
    CmVariant string;
    string.setObject(static_cast<CmObject*>(&name));
    EXPECT_EQ(textOrUntouched(string), "Kick 01");

    CmTest::Value other(1);
    CmVariant plain;
    plain.setObject(static_cast<CmObject*>(&other));
    EXPECT_EQ(textOrUntouched(plain), "untouched");

    CmTime time(CmDate(6, 11, 1994), 8, 49, 37, false);
    CmVariant stamp;
    stamp.setObject(static_cast<CmObject*>(&time));
    String date, clock;
    // Building the expected text with the same formatters keeps the test independent of the
    // locale.
    time.getDate().getText(date, 0);
    time.getText(clock, 0);
    EXPECT_EQ(textOrUntouched(stamp), std::string(date.text8()) + " " + clock.text8());
}

TEST(CmVariant, ReadsNumbersFromTexts)
{
    // Rounds towards zero, not down to -3.
    EXPECT_EQ(real(-2.9).getInt(), -2);
    EXPECT_EQ(real(NAN).getInt(), 0);
    EXPECT_EQ(text8("12abc").getInt(), 12);
    EXPECT_EQ(text8("abc12").getInt(), 0);
    EXPECT_EQ(text16(u"abc12").getInt(), 12); // UTF-16 text skips to the first number
    // The UTF-16 reader skips "abc " and takes the comma as a decimal point; the 8-bit one below
    // stops at the comma.
    EXPECT_DOUBLE_EQ(text16(u"abc 1,5").getFloat(), 1.5);
    EXPECT_DOUBLE_EQ(text8("1,5").getFloat(), 1.0); // no decimal comma in 8-bit text
    EXPECT_DOUBLE_EQ(text8(" 2.25x").getFloat(), 2.25);
    EXPECT_DOUBLE_EQ(text8("x").getFloat(), 0.0);
    EXPECT_DOUBLE_EQ(text8(nullptr).getFloat(), 0.0);
    EXPECT_DOUBLE_EQ(integer(4).getFloat(), 4.0);
}

TEST(CmVariant, CopiesOwnTheirTextsAndObjects)
{
    char8 borrowed[] = "loop";
    CmVariant source = text8(borrowed);
    EXPECT_FALSE(source.ownsValue());

    CmVariant copy;
    copy.assign(source);
    EXPECT_EQ(copy.getType(), CmVariant::kString8 | CmVariant::kOwner);
    EXPECT_NE(copy.getString8(), borrowed);
    // Changing the borrowed array shows that the copy has characters of its own.
    borrowed[0] = 'h';
    EXPECT_STREQ(copy.getString8(), "loop");

    CmTest::Value value(5);
    CmVariant holder;
    holder.setObject(static_cast<CmObject*>(&value));
    EXPECT_FALSE(holder.ownsValue());
    EXPECT_EQ(value.getRefCount(), 1) << "a Cm object is borrowed";
    {
        // The copy constructor clones the object, so the copy points to another, equal value.
        CmVariant objectCopy(holder);
        EXPECT_TRUE(objectCopy.ownsValue());
        CmObject* clone = objectCopy.getObject("CmObject");
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, &value);
        EXPECT_TRUE(clone->isEqual(&value));
    }
    EXPECT_EQ(holder.getObject("CmString"), nullptr);

    CmVariant owned;
    owned.setString16(u"mine", true);
    const char16* kept = owned.getString16();
    owned.takeCopy();
    EXPECT_EQ(owned.getString16(), kept) << "an owned text is not copied again";

    CmVariant lent = text16(u"lent");
    lent.takeCopy();
    EXPECT_TRUE(lent.ownsValue());
}

TEST(CmVariant, WrapsForeignObjectsAndReleasesThemWithTheWrapper)
{
    CountedForeign foreign;
    {
        CmVariant holder;
        holder.setObject(&foreign);
        EXPECT_TRUE(holder.ownsValue());
        EXPECT_NE(holder.getObject("CmDelegatingUnknown"), nullptr);
        // One reference is the test's own, the other the wrapper's; the wrapper goes with holder
        // and gives its reference back.
        EXPECT_EQ(foreign.references, 2);
    }
    EXPECT_EQ(foreign.references, 1);
}

TEST(CmVariant, ConvertsToAndFromFVariants)
{
    CmVariant lent = text8("abc");
    FVariant plain = lent.toFVariant();
    EXPECT_EQ(plain.getType(), FVariant::kString8);
    // The same pointer: toFVariant lends the text, so lent has to stay alive and unchanged while
    // plain is used.
    EXPECT_EQ(plain.getString8(), lent.getString8());

    FVariant owning;
    // One zero byte is an empty text; the FVariant takes over the buffer and with it the owner
    // flag.
    owning.adoptString8(static_cast<char8*>(calloc(1, 1)));
    // The target's owner flag decides: an owning FVariant gets a copy of its own, a borrowing one
    // just the pointer.
    lent.assignTo(owning);
    EXPECT_EQ(owning.getType(), FVariant::kString8 | FVariant::kOwner);
    EXPECT_NE(owning.getString8(), lent.getString8());
    EXPECT_STREQ(owning.getString8(), "abc");

    FVariant borrowing;
    // The variant is a temporary, but the literal it borrows lasts for the whole program.
    text16(u"x").assignTo(borrowing);
    EXPECT_EQ(borrowing.getType(), FVariant::kString16);
    integer(9).assignTo(borrowing);
    EXPECT_EQ(borrowing.getInt(), 9);

    CmTest::Value value(3);
    CmVariant object;
    object.setObject(static_cast<CmObject*>(&value));
    {
        FVariant objectOut = object.toFVariant();
        EXPECT_EQ(objectOut.getType(), FVariant::kObject | FVariant::kOwner);
        // An object, unlike a text, goes out with a reference of its own: 1 becomes 2, and 3 once
        // back takes one too. Leaving the scope returns both.
        EXPECT_EQ(value.getRefCount(), 2);

        CmVariant back;
        back.fromFVariant(objectOut, true);
        EXPECT_TRUE(back.ownsValue());
        EXPECT_EQ(value.getRefCount(), 3);
    }
    EXPECT_EQ(value.getRefCount(), 1);

    // A foreign object's wrapper is owned already; a copy adds no second reference to it.
    CountedForeign foreign;
    {
        FVariant foreignOut(&foreign, false);
        // Adds the reference that foreignOut gives back once it is the owner. That makes 2, and
        // the wrapper made by fromFVariant brings the count to 3.
        foreign.addRef();
        foreignOut.setOwner(true);
        CmVariant back;
        back.fromFVariant(foreignOut, true);
        EXPECT_EQ(foreign.references, 3);
    }
    EXPECT_EQ(foreign.references, 1);

    CmVariant copied;
    char8 source[] = "src";
    copied.fromFVariant(FVariant(source), true);
    EXPECT_TRUE(copied.ownsValue());
    EXPECT_NE(copied.getString8(), source);
    copied.fromFVariant(FVariant(2.5), false);
    // A number has nothing to own, so the owner flag of the text before it must be gone.
    EXPECT_EQ(copied.getType(), CmVariant::kFloat);
}

TEST(CmVariant, OrdersFVariantsByKindThenValue)
{
    CmTest::Value low(1), high(2);
    struct Case
    {
        const char* name;
        FVariant a, b;
        int sign;
    };
    // The kind decides before the value: the integer 100 comes before the float 1.0. Null texts go
    // to the end, but null objects to the front.
    const Case cases[] = {
        {"integer before float", FVariant(int64(100)), FVariant(1.0), -1},
        {"float after integer", FVariant(1.0), FVariant(int64(100)), 1},
        {"integers", FVariant(int64(2)), FVariant(int64(1)), 1},
        {"texts without case", FVariant("abc"), FVariant("ABC"), 0},
        {"two null texts", FVariant(static_cast<const char8*>(nullptr)),
         FVariant(static_cast<const char8*>(nullptr)), 0},
        {"a null text sorts last", FVariant(static_cast<const char8*>(nullptr)), FVariant("z"), 1},
        {"8-bit before UTF-16", FVariant("b"), FVariant(u"a"), -1},
        {"objects by their order", FVariant(static_cast<CmObject*>(&low)),
         FVariant(static_cast<CmObject*>(&high)), -1},
        {"a null object sorts first", FVariant(static_cast<FUnknown*>(nullptr)),
         FVariant(static_cast<CmObject*>(&low)), -1},
    };
    for (const Case& c : cases)
    {
        int result = CmVariant::compareFVariants(c.a, c.b, false, 0);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.name;
    }

    FVariant narrow("B"), wide(u"a");
    // With true the two widths are compared as texts. Case is ignored: "B" is above "a" although
    // the code of 'B', 66, is below 97.
    EXPECT_GT(CmVariant::compareFVariants(narrow, wide, true, 0), 0);
    EXPECT_LT(CmVariant::compareFVariants(wide, narrow, true, 0), 0);
}

TEST(CmVariant, SortedSetsKeepOneOfEachValue)
{
    CmBTreeSet set;
    set.setOwnership(CmContainer::kOwned);
    for (const char8* text : {"b", "a", "b", "c", "a"})
    {
        auto* value = new CmVariant;
        value->setString8(text, true);
        // The second "b" and the second "a" are refused and stay the caller's to release; the set
        // releases the three it took.
        if (!set.add(value)) value->release();
    }
    EXPECT_EQ(set.getCount(), 3);
}

} // namespace
} // namespace Quelmarsh
