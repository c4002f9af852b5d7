/*
 * Tests FAttributes directly: number and text conversion, ownership, copying, nested lists and
 * paths, and the exchange with slots of named or numbered values. Ownership shows in pointer
 * comparisons, reference counts and the ArchiveNode::alive counter. Objects passed as kOwned
 * belong to the list and are not released by the test, while a shared one keeps the test's own
 * reference beside the list's. Objects fetched from a list come with a reference that the test has
 * to give back.
 */
#include "framework/streams/archives/fattributes.h"

#include "base/fvariant.h"
#include "cm/cmorderedarray.h"
#include "cm/cmstring.h"
#include "framework/services/attributeslot.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/tests/attributestestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using AttributesTesting::ArchiveNode;

TEST(FAttributes, NumberGettersConvertAndLeaveTheOutputAloneOnFailure)
{
    FAttributes list;
    list.setFloat("pos", 2.9);
    list.setFloat("neg", -2.9);
    list.setText8("tail", "abc12");
    list.setText8("sign", "x-5");
    list.setText8("none", "abc");
    list.setUnicode("comma", u"3,5");
    list.setInt("minus", -1);
    list.setInt("two", 2);

    const struct
    {
        const char8* name;
        bool found;
        // Floats are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Texts may have other
        // characters before the number: "abc12" gives 12 and "x-5" gives -5. Where found is false,
        // 77 is the preset that must survive.
        int64 integer;
    } ints[] = {{"pos", true, 2},    {"neg", true, -2},      {"tail", true, 12}, {"sign", true, -5},
                {"none", false, 77}, {"missing", false, 77}, {"minus", true, -1}};
    for (const auto& c : ints)
    {
        int64 out = 77;
        EXPECT_EQ(list.getInt(c.name, out), c.found) << c.name;
        EXPECT_EQ(out, c.integer) << c.name;
    }

    double number = 0;
    // A comma is accepted as the decimal sign, so "3,5" reads as 3.5.
    EXPECT_TRUE(list.getFloat("comma", number));
    EXPECT_EQ(number, 3.5);
    float narrow = 0;
    EXPECT_TRUE(list.getFloat("two", narrow));
    EXPECT_EQ(narrow, 2.0f);

    bool flag = true;
    // A negative number reads as false: -1 gives false and 2 gives true, so this is not a plain
    // test for nonzero.
    EXPECT_TRUE(list.getBool("minus", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(list.getBool("two", flag));
    EXPECT_TRUE(flag);
    // The call fails and the flag keeps the true from the line before.
    EXPECT_FALSE(list.getBool("missing", flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(list.getIntValue("missing"), 0);
    EXPECT_EQ(list.getFloatValue("missing"), 0.0);

    list.setInt("wide", 0x1FF);
    uint8 low = 0;
    // 0x1FF does not fit in eight bits, yet the getter reports success and gives 0xFF.
    EXPECT_TRUE(list.getUInt8("wide", low));
    EXPECT_EQ(low, 0xFF);
}

TEST(FAttributes, StoringKeepsPlacesNamesAreExactAndLookupsFindTheFirst)
{
    FAttributes list;
    list.setText8("a", "text");
    list.setInt("b", 1);
    // Replaces the text under "a" with a number and keeps its place at index 0. The next call adds
    // a third entry, because names differ by case.
    list.setInt("a", 5);
    list.setInt("A", 6);
    ASSERT_EQ(list.count(), 3);
    EXPECT_STREQ(list.nameAt(0), "a");
    EXPECT_EQ(list.getIntValue("a"), 5);
    EXPECT_EQ(list.getIntValue("A"), 6);

    // Appending adds a second "b" at the end instead of replacing the first. Lookups stop at the
    // first, so the index stays 1 and the value 1.
    list.storeValue("b", 2, FStringIDAttribute::kCreateAppend);
    EXPECT_EQ(list.indexOf("b"), 1);
    EXPECT_EQ(list.getIntValue("b"), 1);

    EXPECT_FALSE(list.setText8("a", nullptr));
    EXPECT_FALSE(list.contains("a"));
    EXPECT_FALSE(list.setText8("never", nullptr));
    // There were four entries with the second "b"; removing "a" leaves three, and the null text
    // for an unknown name added none.
    EXPECT_EQ(list.count(), 3);
}

TEST(FAttributes, TextsComeInTheirOwnWidthOrConverted)
{
    FAttributes list;
    std::u16string wide = u"wide";
    list.setString("w", wide);
    list.setText8("n", "narrow");
    std::string narrow;
    // getString does not convert a wide text to a narrow one, while getText8 below does.
    EXPECT_FALSE(list.getString("w", narrow));
    EXPECT_TRUE(list.getString("n", narrow));
    EXPECT_EQ(narrow, "narrow");
    EXPECT_STREQ(list.getText8("w"), "wide");
    ASSERT_TRUE(list.getWideTextView("n").has_value());
    EXPECT_EQ(*list.getWideTextView("n"), u"narrow");
    EXPECT_FALSE(list.getText8View("missing").has_value());

    // A lent text is the caller's own buffer.
    String lent("lent");
    list.setString("l", lent, false);
    // The same pointer means that no copy was made, so the String has to outlive its use through
    // the list.
    EXPECT_EQ(list.getText8("l"), lent.text8());
}

TEST(FAttributes, ObjectsFollowTheirOwnershipAndNullsAreTreatedApart)
{
    int before = ArchiveNode::alive;
    {
        FAttributes list;
        auto* owned = new ArchiveNode(1);
        list.setObject("o", owned, FAttributes::kOwned);
        // Declared after the list and thus destroyed before it, so the list must let go of this
        // node before the block ends; the remove below does that.
        ArchiveNode shared(2);
        list.setObject("s", &shared, FAttributes::kShared);
        EXPECT_EQ(shared.getRefCount(), 2);

        // A null through setObject keeps the entry with no object in it, while assignObject with
        // null removes the entry.
        EXPECT_TRUE(list.setObject("o", nullptr, FAttributes::kOwned));
        EXPECT_TRUE(list.contains("o"));
        list.assignObject("o", nullptr, FAttributes::kOwned);
        EXPECT_FALSE(list.contains("o"));

        CmObject* got = list.getObject("s", "ArchiveNode");
        EXPECT_EQ(got, &shared);
        // getObject added a reference; without this release the count could not be back at 1
        // below.
        got->release();
        // The stored object is not of the class asked for, so the result is null and there is
        // nothing to release.
        EXPECT_EQ(list.getObject("s", "FAttributes"), nullptr);
        list.remove("s");
        EXPECT_EQ(shared.getRefCount(), 1);
    }
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST(FAttributes, TheCopySkipsUnclonedEntriesClonesOwnedObjectsAndSharesShared)
{
    FAttributes list;
    auto* owned = new ArchiveNode(1);
    auto* shared = new ArchiveNode(2);
    list.setObject("owned", owned, FAttributes::kOwned);
    list.setObject("shared", shared, FAttributes::kShared);
    // Entries stored with this flag are left out when the list is cloned.
    list.storeValue("skipped", 3, FStringIDAttribute::kCreateNotCloned);

    FAttributes* copy = list.clone();
    EXPECT_FALSE(copy->contains("skipped"));
    CmObject* copiedOwned = copy->getObject("owned");
    CmObject* copiedShared = copy->getObject("shared");
    // The owned node was cloned, so the copy has a different object with the same value 1. The
    // shared entry points to the same node in both lists.
    EXPECT_NE(copiedOwned, owned);
    EXPECT_EQ(static_cast<ArchiveNode*>(copiedOwned)->value, 1);
    EXPECT_EQ(copiedShared, shared);
    copiedOwned->release();
    copiedShared->release();
    copy->release();
    // Gives back the test's own reference from new; the list still holds one. The owned node needs
    // no such call.
    shared->release();

    FAttributes none;
    FAttributes copyOfNone(none);
    // Copying a list that has no values creates no array for the copy either.
    EXPECT_EQ(copyOfNone.getValues(), nullptr);
}

TEST(FAttributes, ListsThatStoreIntoEachOtherShareOneArray)
{
    FAttributes a;
    a.setInt("x", 1);
    FAttributes b;
    b.setInt("old", 0);
    // The target takes the source's array itself and not copies of its entries, so what is later
    // set through one list appears in the other.
    EXPECT_TRUE(b.restoreAttributes(&a));
    b.setInt("y", 2);
    EXPECT_EQ(a.getIntValue("y"), 2);
    EXPECT_FALSE(a.contains("old"));

    FAttributes c;
    FAttributes empty;
    // Sharing works even when the storing list has had no values yet: "z", set through the other
    // list, is found here.
    EXPECT_TRUE(empty.storeAttributes(&c));
    c.setInt("z", 3);
    EXPECT_EQ(empty.getIntValue("z"), 3);
}

TEST(FAttributes, BinaryBlocksAreCopiedOnlyWhenTheyHoldEnough)
{
    FAttributes list;
    const uint8 bytes[4] = {1, 2, 3, 4};
    list.setBinary("copy", bytes, 4, true);
    list.setBinary("lent", bytes, 4, false);
    // A lent block is the caller's own memory and must outlive its use, while the copied one has a
    // different address.
    EXPECT_EQ(list.getBinaryData("lent"), bytes);
    EXPECT_NE(list.getBinaryData("copy"), bytes);

    uint8 out[5] = {9, 9, 9, 9, 9};
    // Five bytes are asked of a block of four, so the call fails and the output keeps its nines.
    // Asking for fewer than it holds copies just that many, as the next call shows with two.
    EXPECT_FALSE(list.getBinary("copy", out, 5));
    EXPECT_EQ(out[0], 9);
    EXPECT_TRUE(list.getBinary("copy", out, 2));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(list.getBinarySize("missing"), 0u);
}

TEST(FAttributes, NestedObjectsStoreAndRestoreThroughTheirOwnLists)
{
    FAttributes list;
    ArchiveNode node(4);
    // The node writes itself into a nested list, which is then kept under this name.
    EXPECT_TRUE(list.storeObject("node", &node));
    ASSERT_NE(list.getAttributes("node"), nullptr);
    ArchiveNode restored;
    EXPECT_TRUE(list.restoreObject("node", &restored));
    EXPECT_EQ(restored.value, 4);

    node.refuseStore = true;
    // When the object refuses to store, the call fails and no empty entry is left under the name.
    EXPECT_FALSE(list.storeObject("refused", &node));
    EXPECT_FALSE(list.contains("refused"));
    EXPECT_FALSE(list.restoreObject("missing", &restored));
}

TEST(FAttributes, PathsFindNestedListsBelowTheirHeadAndWholeNames)
{
    FAttributes root;
    auto* a = new FAttributes;
    auto* b = new FAttributes;
    b->setInt("leaf", 42);
    a->setObject("b", b, FAttributes::kOwned);
    root.setObject("a", a, FAttributes::kOwned);
    auto* joined = new FAttributes;
    // This name contains the path separator itself. Walking from "a" to "b" takes precedence over
    // it, so the lookup below finds the nested list.
    root.setObject("a|b", joined, FAttributes::kOwned);

    EXPECT_EQ(root.findAttributes("a|b"), b);
    EXPECT_EQ(root.findAttributes("a"), a);
    EXPECT_EQ(root.findAttributes("nowhere"), nullptr);

    FAttributes other;
    other.setObject("a|b", new FAttributes, FAttributes::kOwned);
    // With no entry "a" to start from, the text is taken as a whole name instead.
    EXPECT_EQ(other.findAttributes("a|b"), other.getAttributes("a|b"));

    FVariant value;
    // The leaf lies in "b", not directly in "a". The lookup still finds 42, because lists nested
    // below the head are searched as well.
    EXPECT_TRUE(root.getValueByPath("a|leaf", value));
    EXPECT_EQ(value.getType(), FVariant::kInteger);
    EXPECT_EQ(value.getInt(), 42);
    EXPECT_FALSE(root.getValueByPath("a|none", value));
}

TEST(FAttributes, SubListsAreSearchedByPathAndLeftRewound)
{
    FAttributes root;
    auto* first = new FAttributes;
    auto* second = new FAttributes;
    // Only the second list has the name, so the search has to go past the first one.
    second->setText8("name", "found");
    root.addToSubList("items", first);
    root.addToSubList("items", second);
    FVariant value;
    ASSERT_TRUE(root.getValueByPath("items|name", value));
    EXPECT_STREQ(value.getString8(), "found");
    // The search has put the list back at its start. Had it stopped where it found the name, the
    // first item would not come next.
    FAttributes* next = root.getNextSubList("items");
    EXPECT_EQ(next, first);
    next->release();
}

// A slot of named values, as the settings and messages keep them.
struct NamedSlot
{
    // The slot starts as null and the setters create the array when the first value is stored, so
    // the slot has to be released at the end.
    ~NamedSlot() { AttributeSlot::release(slot); }
    CmOrderedArray* slot = nullptr;
};

TEST(FAttributes, AdditionalAttributesTravelThroughANestedList)
{
    NamedSlot source;
    AttributeSlot::setInt(source.slot, "count", 3);
    AttributeSlot::setString16(source.slot, "title", u"T", false);
    AttributeSlot::setFloat(source.slot, "gain", 0.5);
    AttributeSlot::setInt(source.slot, "transient", 1, FStringIDAttribute::kCreateTransient);
    AttributeSlot::setPointer(source.slot, "pointer", &source);

    FAttributes list;
    ASSERT_TRUE(list.storeAdditionalAttributes(source.slot));
    FAttributes* exported = list.getAttributes(FAttributes::kAdditionalAttributes);
    ASSERT_NE(exported, nullptr);
    // Five values were set but only count, title and gain are exported; the transient one and the
    // pointer stay out.
    EXPECT_EQ(exported->count(), 3);

    NamedSlot target;
    AttributeSlot::setInt(target.slot, "count", 9);
    // The last argument protects values already present: count stays 9, while the absent title is
    // added. The later call without it overwrites count with 3.
    ASSERT_TRUE(list.restoreAdditionalAttributes(target.slot, nullptr, true));
    EXPECT_EQ(AttributeSlot::find(target.slot, "count")->getInt64(), 9);
    ASSERT_NE(AttributeSlot::getString16(target.slot, "title"), nullptr);
    EXPECT_EQ(std::u16string(AttributeSlot::getString16(target.slot, "title")), u"T");
    ASSERT_TRUE(list.restoreAdditionalAttributes(target.slot));
    EXPECT_EQ(AttributeSlot::find(target.slot, "count")->getInt64(), 3);
    // The second argument names the nested list to read, and a name that is not there gives false.
    EXPECT_FALSE(list.restoreAdditionalAttributes(target.slot, "no such list"));
}

TEST(FAttributes, ValuesKeyedByNumberAreNamedByTheirBytes)
{
    const struct
    {
        uint32 id;
        std::string name;
    } cases[] = {
        {0x64636261, "abcd"},
        {0x80636261, "IntID:" + std::to_string(0x80636261u)},
        {0x00000061, "a"},
    };
    for (const auto& c : cases)
    {
        CmOrderedArray* source = new CmOrderedArray(0, -1);
        // The array owns its values, so releasing it at the end of the loop also frees the
        // attribute made here.
        source->setOwnership(CmContainer::kOwned);
        auto* value = new FIntIDAttribute(c.id);
        value->setInt(7);
        source->add(value);

        FAttributes list;
        list.storeAdditionalAttributesById(source);
        FAttributes* exported = list.getAttributes(FAttributes::kAdditionalAttributes);
        ASSERT_NE(exported, nullptr);
        EXPECT_STREQ(exported->nameAt(0), c.name.c_str());

        // Starts as null, so restoring has to create the array, and the test releases it.
        CmOrderedArray* target = nullptr;
        ASSERT_TRUE(list.restoreAdditionalAttributesById(target));
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->getCount(), 1);
        // Each kind of name must turn back into the number it was made from, the decimal form
        // included.
        EXPECT_EQ(static_cast<FIntIDAttribute*>(target->at(0))->getId(), c.id);
        target->release();
        source->release();
    }
}

} // namespace
} // namespace Quelmarsh
