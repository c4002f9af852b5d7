/*
 * Checks how values, variants and containers save themselves into an attribute list and restore
 * from one. Some tests look at the keys in the list directly; others send the list through a
 * memory stream in binary form and compare the restored object with the stored one. Further cases
 * feed incomplete or invalid lists and expect the restore to fail, or to succeed where the class
 * can do without the key.
 */
#include "cm/cmarray.h"
#include "cm/cmassociation.h"
#include "cm/cmbtreedictionary.h"
#include "cm/cmdate.h"
#include "cm/cmrational.h"
#include "cm/cmregularexpression.h"
#include "cm/cmstring.h"
#include "cm/cmtime.h"
#include "cm/cmuid.h"
#include "cm/cmvariant.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Stores the object into a list, writes and reads the list in its binary form and
// restores a fresh object from what was read; the restore's result.
bool throughBinaryForm(CmObject& stored, CmObject& restored)
{
    FAttributes list;
    // The list is made self-contained before it goes to the stream. Without that step a list can
    // hand back the very element pointers it was given, as the borrowing array further down shows.
    if (!stored.storeAttributes(&list) || !list.makeSelfContained()) return false;
    FMemoryStream stream;
    FBinArchive writer(&stream, FBinArchive::kWriting);
    if (!writer.write(list)) return false;
    // Writer and reader share one stream, so it has to go back to the start before reading.
    stream.rewind();
    FAttributes read;
    FBinArchive reader(&stream, FBinArchive::kReading);
    return reader.read(read) && restored.restoreAttributes(&read);
}

TEST(CmAttributeForms, ValueObjectsStoreUnderTheirKeys)
{
    // One list can take all these objects because the keys checked here differ from each other.
    FAttributes list;
    CmDate(3, 4, 2001).storeAttributes(&list);
    EXPECT_EQ(list.getIntValue("Julian"), CmDate(3, 4, 2001).julian());
    CmTime time;
    time.setToCurrentTimeOfDay();
    time.storeAttributes(&list);
    EXPECT_EQ(list.getIntValue("Seconds"), time.seconds());
    CmRational threeQuarters;
    threeQuarters.set(3, 4);
    threeQuarters.storeAttributes(&list);
    EXPECT_EQ(list.getIntValue("Numerator"), 3);
    EXPECT_EQ(list.getIntValue("Denominator"), 4);
    CmString(u"wide").storeAttributes(&list);
    std::u16string wide;
    EXPECT_TRUE(list.getString("s", wide));
    CmRegularExpression(u"*.wav", false).storeAttributes(&list);
    EXPECT_EQ(list.getIntValue("CaseSensitive"), 0);
    CmUID(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF).storeAttributes(&list);
    std::u16string guid;
    EXPECT_TRUE(list.getString("GUID", guid));
    // Each of the four words takes eight hex digits, with the leading zero of 01234567 kept, so
    // the text has 32 digits.
    EXPECT_EQ(guid, u"0123456789ABCDEF0123456789ABCDEF");
}

TEST(CmAttributeForms, ValueObjectsComeBackThroughTheBinaryForm)
{
    CmDate date(29, 2, 2004);
    CmDate dateRead;
    EXPECT_TRUE(throughBinaryForm(date, dateRead));
    EXPECT_TRUE(date.isEqual(&dateRead));

    CmRational fraction;
    fraction.set(-6, 8);
    CmRational fractionRead;
    EXPECT_TRUE(throughBinaryForm(fraction, fractionRead));
    EXPECT_TRUE(fraction.equals(fractionRead));

    CmString text(u"\u00E9t\u00E9");
    CmString textRead;
    EXPECT_TRUE(throughBinaryForm(text, textRead));
    EXPECT_TRUE(text.isEqual(&textRead));

    CmRegularExpression pattern(u"a*b", false);
    CmRegularExpression patternRead;
    EXPECT_TRUE(throughBinaryForm(pattern, patternRead));
    EXPECT_FALSE(patternRead.isCaseSensitive());
    // AxxB matches only if both parts came back: the star in the pattern and the case flag turned
    // off.
    EXPECT_TRUE(patternRead.match(u"AxxB"));

    CmUID id(1, 2, 3, 4);
    CmUID idRead;
    EXPECT_TRUE(throughBinaryForm(id, idRead));
    EXPECT_TRUE(id.isEqual(&idRead));
}

TEST(CmAttributeForms, MissingKeysFailWhereTheValueCannotDoWithout)
{
    FAttributes empty;
    CmDate date;
    CmTime time;
    CmRational fraction;
    CmString text;
    CmUID id;
    EXPECT_FALSE(date.restoreAttributes(&empty));
    EXPECT_FALSE(time.restoreAttributes(&empty));
    EXPECT_FALSE(fraction.restoreAttributes(&empty));
    EXPECT_FALSE(text.restoreAttributes(&empty));
    EXPECT_FALSE(id.restoreAttributes(&empty));

    CmRegularExpression pattern(u"x", false);
    // A missing pattern is no error: the object held x before and ends up with an empty pattern.
    EXPECT_TRUE(pattern.restoreAttributes(&empty));
    EXPECT_TRUE(pattern.getPattern().isEmpty());
    EXPECT_FALSE(pattern.isCaseSensitive());

    FAttributes shortId;
    // Four digits in place of 32 must be refused, although the key is there.
    shortId.setUnicode("GUID", u"0123");
    EXPECT_FALSE(id.restoreAttributes(&shortId));
}

TEST(CmAttributeForms, VariantsComeBackAsOwnedValues)
{
    CmVariant integer;
    integer.setInt(-5);
    CmVariant number;
    number.setFloat(2.5);
    CmVariant narrow;
    narrow.setString8("lent", false);
    CmVariant wide;
    wide.setString16(u"w", true);
    CmVariant object;
    CmString inner("obj");
    object.setObject(static_cast<CmObject*>(&inner));
    CmVariant empty;
    for (CmVariant* original : {&integer, &number, &narrow, &wide, &object, &empty})
    {
        CmVariant read;
        ASSERT_TRUE(throughBinaryForm(*original, read));
        EXPECT_TRUE(read.equals(*original));
        EXPECT_EQ(read.getKind(), original->getKind());
        // The list that was read is local to the helper and gone by now, so a string or an object
        // has to belong to the restored variant itself, whatever the original was set with.
        if (read.getKind() & (CmVariant::kString8 | CmVariant::kString16 | CmVariant::kObject))
        {
            EXPECT_TRUE(read.ownsValue());
        }
    }
}

TEST(CmAttributeForms, VariantsRefuseTypeWordsTheyCannotHold)
{
    const struct
    {
        // 0x10000 cut down to 16 bits would be 0, a type that is accepted further down the table,
        // so the check has to look at the full number before narrowing it.
        int64 type;
        bool accepted;
        uint16 kind;
    } cases[] = {
        {0x03, false, 0},
        {0x40, false, 0},
        {0x10000, false, 0},
        {0x21, true, CmVariant::kInteger},
        {0x00, true, CmVariant::kEmpty},
        {0x20, true, CmVariant::kEmpty},
    };
    for (const auto& c : cases)
    {
        FAttributes list;
        list.setInt("type", c.type);
        list.setInt("lValue", 12);
        CmVariant variant;
        // The variant starts out as an integer so that a refused restore leaves a trace: its type
        // must then be 0 and no longer that of the old value.
        variant.setInt(1);
        EXPECT_EQ(variant.restoreAttributes(&list), c.accepted) << c.type;
        EXPECT_EQ(variant.getType(), c.kind) << c.type;
        if (c.kind == CmVariant::kInteger)
        {
            EXPECT_EQ(variant.getInt(), 12);
        }
    }
    FAttributes noType;
    CmVariant variant;
    EXPECT_FALSE(variant.restoreAttributes(&noType));
}

TEST(CmAttributeForms, ContainersKeepTheirFlagAndElements)
{
    CmArray array;
    array.setOwnership(CmContainer::kOwned);
    array.add(new CmString("one"));
    array.add(new CmString("two"));
    CmArray read;
    ASSERT_TRUE(throughBinaryForm(array, read));
    EXPECT_EQ(read.getOwnership(), CmContainer::kOwned);
    ASSERT_EQ(read.getCount(), 2);
    CmString two("two");
    EXPECT_TRUE(read.at(1)->isEqual(&two));

    CmArray borrowing;
    CmString lent("lent");
    borrowing.add(&lent);
    FAttributes list;
    ASSERT_TRUE(borrowing.storeAttributes(&list));
    // Not owning is expressed by the absence of the key, and on restoring, that absence also
    // resets an array that was set to shared. The list was not made self-contained, so the same
    // lent object comes back, with no reference added.
    EXPECT_FALSE(list.contains("ownership"));
    CmArray restored;
    restored.setOwnership(CmContainer::kShared);
    ASSERT_TRUE(restored.restoreAttributes(&list));
    EXPECT_EQ(restored.getOwnership(), CmContainer::kNotOwned);
    EXPECT_EQ(restored.at(0), &lent);
    EXPECT_EQ(lent.getRefCount(), 1);
}

TEST(CmAttributeForms, DictionariesTravelAsAssociationsOfKeyAndObject)
{
    CmBTreeDictionary dictionary;
    dictionary.setOwnership(CmContainer::kOwned);
    dictionary.add(new CmAssociation(new CmString("key"), new CmString("value")));
    CmBTreeDictionary read;
    ASSERT_TRUE(throughBinaryForm(dictionary, read));
    // A second string with the same text has to find the entry, so the look-up goes by the key's
    // value and not by its pointer.
    CmString key("key");
    CmObject* found = read.findEqual(&key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(read.getCount(), 1);
}

} // namespace
} // namespace Quelmarsh
