/*
 * Checks the functions that keep named attributes in a sorted array behind a slot pointer. The
 * slot starts as null, the first value stored makes the array, and later calls look names up in
 * it, replace values in place or remove entries. The tests follow name order, the flags that mark
 * kind and ownership, and the live counts of test objects, which show when a value is freed. A
 * holder releases each slot when its test ends.
 */
#include "framework/services/attributeslot.h"

#include "cm/cmorderedarray.h"
#include "framework/services/fidattribute.h"
#include "framework/services/tests/attributetestobjects.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using AttributeTest::Counted;
using AttributeTest::CountedString;
using namespace AttributeSlot;

// Releases the slot's array at the end of a test.
struct SlotHolder
{
    ~SlotHolder() { release(slot); }
    Slot slot = nullptr;
};

// Lists names in array order, duplicates included; a slot that is still null gives an empty list.
std::vector<std::string> namesOf(const Slot& slot)
{
    std::vector<std::string> names;
    for (int32 i = 0; slot && i < slot->getCount(); ++i)
        names.push_back(static_cast<FStringIDAttribute*>(slot->at(i))->getName());
    return names;
}

TEST(AttributeSlot, KeepsNamesInByteOrderAndMakesItsArrayOnFirstSet)
{
    SlotHolder holder;
    EXPECT_EQ(find(holder.slot, "a"), nullptr);
    EXPECT_EQ(indexOf(holder.slot, "a"), -1);
    // Setting null under an unknown name succeeds as a removal with nothing to remove, and it must
    // not create the array.
    EXPECT_TRUE(setObject(holder.slot, "absent", nullptr, kAdopt));
    EXPECT_EQ(holder.slot, nullptr);

    // Five calls leave four entries, since the second "a" finds the first and replaces its value.
    // Capitals sort first because 'A' and 'B' are 65 and 66, while 'a' and 'b' are 97 and 98.
    for (const char* name : {"b", "a", "B", "A", "a"})
        EXPECT_TRUE(setInt(holder.slot, name, 1));
    ASSERT_NE(holder.slot, nullptr);
    EXPECT_EQ(holder.slot->getOwnership(), CmContainer::kOwned);
    EXPECT_EQ(namesOf(holder.slot), (std::vector<std::string>{"A", "B", "a", "b"}));
    EXPECT_EQ(indexOf(holder.slot, "a"), 2);
    EXPECT_EQ(find(holder.slot, "B")->getInt64(), 1);
    EXPECT_EQ(find(holder.slot, "c"), nullptr);

    // Appending skips the lookup: a second attribute of the same name.
    EXPECT_TRUE(setInt(holder.slot, "a", 2, FStringIDAttribute::kCreateAppend));
    EXPECT_EQ(namesOf(holder.slot), (std::vector<std::string>{"A", "B", "a", "a", "b"}));
    // With two entries named "a", the lookup gives the earlier one, which still holds 1; the
    // appended 2 stands behind it.
    EXPECT_EQ(find(holder.slot, "a")->getInt64(), 1);

    EXPECT_TRUE(remove(holder.slot, "B"));
    EXPECT_FALSE(remove(holder.slot, "B"));
    EXPECT_EQ(namesOf(holder.slot), (std::vector<std::string>{"A", "a", "a", "b"}));
}

TEST(AttributeSlot, ReplacingAValueKeepsThePlaceAndTheLastingFlags)
{
    // The text comes from an archive, so that its string counts its life.
    SlotHolder holder;
    setInt(holder.slot, "a", 0);
    setInt(holder.slot, "c", 0);
    // Name "b", flags 0x08C8 (a lent text, as stored), then the string's object record.
    const std::vector<uint8> record{2,   0,   0,   0,   'b', 0,   0xC8, 0x08, 14,  0,   0,
                                    0,   'C', 'o', 'u', 'n', 't', 'e',  'd',  'S', 't', 'r',
                                    'i', 'n', 'g', 0,   3,   0,   0,    0,    'h', 'i', 0};
    // Each length counts the closing zero: 2 for "b", 14 for "CountedString", 3 for "hi". Numbers
    // are stored low byte first, so C8 08 reads as 0x08C8.
    Testing::ByteVectorStream in(record);
    Testing::TestArchive reader(&in, 0, nullptr);
    auto* text = new FStringIDAttribute;
    ASSERT_TRUE(text->restore(&reader));
    // The array owns its entries, so the restored attribute needs no delete here. It lands at
    // index 1, between "a" and "c".
    holder.slot->add(text);
    ASSERT_EQ(indexOf(holder.slot, "b"), 1);
    EXPECT_EQ(text->getFlags(), 0x08C8);
    EXPECT_EQ(CountedString::alive, 1);

    EXPECT_TRUE(setInt(holder.slot, "b", 5));
    EXPECT_EQ(indexOf(holder.slot, "b"), 1);
    EXPECT_EQ(find(holder.slot, "b"), text);
    // The new value changes only the part of the flags that tells its kind: 0x08C8 loses 0x08 and
    // gains kInt, while 0x08C0 stays.
    EXPECT_EQ(text->getFlags(), 0x08C0 | FAttributeValue::kInt);
    // Replacing the text destroyed the string that the archive had created, although its stored
    // flags called it lent.
    EXPECT_EQ(CountedString::alive, 0);
}

TEST(AttributeSlot, SettersOfEveryKind)
{
    SlotHolder holder;
    char8 lent[] = "lent";
    int target = 0;
    Counted object;
    setFloat(holder.slot, "float", 1.5);
    setString8(holder.slot, "lent", lent, true);
    setString16(holder.slot, "wide", u"wide", false, FStringIDAttribute::kCreateNotCloned);
    setPointer(holder.slot, "pointer", &target);
    setObject(holder.slot, "object", &object, kRetain);
    // One reference from construction and one taken by kRetain.
    EXPECT_EQ(object.getRefCount(), 2);

    EXPECT_DOUBLE_EQ(find(holder.slot, "float")->getFloat(), 1.5);
    // Compares addresses, not characters: with true, the attribute points at the caller's buffer
    // instead of a copy.
    EXPECT_EQ(find(holder.slot, "lent")->getString8(), lent);
    EXPECT_EQ(find(holder.slot, "wide")->getFlags(),
              0x0080 | FAttributeValue::kText | FAttributeValue::kWide);
    EXPECT_EQ(std::u16string(getString16(holder.slot, "lent")), u"lent");
    EXPECT_EQ(getString16(holder.slot, "none"), nullptr);
    // A raw pointer is transient from its creation.
    EXPECT_EQ(find(holder.slot, "pointer")->getFlags(),
              FAttributeValue::kTransient | FAttributeValue::kPointer);

    struct Case
    {
        int32 kind;
        uint16 ownership;
    };
    // Adopting and retaining each set their own flag. An uncounted object has none, and neither
    // does a kind without a name, such as 7.
    for (Case c : {Case{kAdopt, FAttributeValue::kOwned}, Case{kRetain, FAttributeValue::kCounted},
                   Case{kUncounted, 0}, Case{7, 0}})
    {
        auto* held = new Counted;
        setObject(holder.slot, "kinds", held, c.kind);
        EXPECT_EQ(find(holder.slot, "kinds")->getFlags(), FAttributeValue::kObject | c.ownership) << c.kind;
        setObject(holder.slot, "kinds", nullptr, c.kind);
        EXPECT_EQ(find(holder.slot, "kinds"), nullptr);
        // An adopted object went away with its entry. In the other cases the test still has its
        // own reference and gives it up only after the slot has let go.
        if (c.kind != kAdopt) held->release();
    }
    // The one left is the local object; those made in the loop are gone.
    EXPECT_EQ(Counted::alive, 1);

    // Must happen before the test ends: the holder was declared first and is destroyed last, so an
    // entry left here would release an object that no longer exists.
    setObject(holder.slot, "object", nullptr, kRetain);
    EXPECT_EQ(object.getRefCount(), 1);
}

} // namespace
} // namespace Quelmarsh
