/*
 * Pins down how the list values of an FAttributes behave and how live objects in it become stored
 * ones. The first tests append to lists under a name, then read them through a cursor that each
 * list keeps between calls, so the order of the calls decides what each one returns. The later
 * tests run makeSelfContained, which swaps live objects for instances and references, and then ask
 * for live objects again. ArchiveNode::alive counts living nodes, and comparing it before and
 * after a scope shows whether every reference was given back.
 */
#include "framework/streams/archives/fattrlist.h"

#include "cm/cmbuffer.h"
#include "cm/cmhashtable.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/tests/attributestestsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Quelmarsh
{
namespace
{

using AttributesTesting::ArchiveNode;

TEST(FAttrList, ReadingToTheEndAnswersFalseAndStartsOver)
{
    FAttributes list;
    for (int64 v : {10, 20, 30})
        list.appendToIntList("n", v);
    int64 out = 0;
    for (int64 expected : {10, 20, 30})
    {
        ASSERT_TRUE(list.getNextListInt("n", out));
        EXPECT_EQ(out, expected);
    }
    // -1 is not in the list, so a failing read that wrote to its output would show. The failed
    // call also puts the cursor back, which is why the narrow read below gets 10.
    out = -1;
    EXPECT_FALSE(list.getNextListInt("n", out));
    EXPECT_EQ(out, -1);
    int16 narrow = 0;
    EXPECT_TRUE(list.getNextListInt("n", narrow));
    EXPECT_EQ(narrow, 10);

    list.rewindListCursor("n");
    EXPECT_EQ(list.listCount("n"), 3u);
    // A plain text is not a list: it counts 0 items and has no cursor to rewind.
    list.setText8("t", "text");
    EXPECT_EQ(list.listCount("t"), 0u);
    EXPECT_FALSE(list.rewindListCursor("t"));
}

TEST(FAttrList, AnAddReplacesAnotherValueInPlace)
{
    FAttributes list;
    list.setInt("first", 1);
    list.setText8("x", "text");
    list.setInt("last", 2);
    // The append discards the text and starts a one-item list, but the entry keeps index 1,
    // between "first" and "last".
    list.appendToIntList("x", 5);
    EXPECT_EQ(list.indexOf("x"), 1);
    EXPECT_EQ(list.listCount("x"), 1u);
}

TEST(FAttrList, TextListsNeverMixLentAndOwnedTexts)
{
    FAttributes list;
    // The first append settles whether the list copies its texts or borrows them. Later appends of
    // the other kind are refused and add nothing, so the count ends at 2, the empty text included.
    EXPECT_TRUE(list.appendToStringList("copies", u"a", true));
    EXPECT_FALSE(list.appendToStringList("copies", u"b", false));
    EXPECT_TRUE(list.appendText8("copies", ""));
    EXPECT_EQ(list.listCount("copies"), 2u);

    static const char16 lent[] = u"lent";
    EXPECT_TRUE(list.appendToStringList("lent", lent, false));
    EXPECT_FALSE(list.appendText8("lent", "8-bit"));
    EXPECT_FALSE(list.appendToStringList("lent", nullptr, false));

    std::u16string text;
    ASSERT_TRUE(list.getNextListString("copies", text));
    // The first read leaves "a" in text, so the empty result proves that the second read overwrote
    // it.
    ASSERT_TRUE(list.getNextListString("copies", text));
    EXPECT_EQ(text, u"");
}

TEST(FAttrList, AStringListCloneOwnsItsTexts)
{
    // Six units hold the five letters and the terminating NUL.
    auto* source = static_cast<char16*>(std::malloc(6 * sizeof(char16)));
    std::memcpy(source, u"hello", 6 * sizeof(char16));
    auto* lending = new FStringList(false);
    lending->append(source, false, false);
    FStringList* clone = lending->clone();
    lending->release();
    // The source is wiped and freed before the clone is read, so "hello" can only come from the
    // clone's own copy.
    std::memset(source, 0, 6 * sizeof(char16));
    std::free(source);
    std::u16string text;
    ASSERT_TRUE(clone->readNext(text));
    EXPECT_EQ(text, u"hello");
    EXPECT_TRUE(clone->ownsStrings);
    clone->release();
}

TEST(FAttrList, ObjectListsKeepTheirOwnershipAndSkipItemsThatDoNotMatch)
{
    int before = ArchiveNode::alive;
    {
        FAttributes list;
        ASSERT_TRUE(list.addToObjectList("o", new ArchiveNode(1), true));
        ArchiveNode lent(9);
        // The first add made this a list that owns its items, so a lent one is refused and stays
        // with the caller.
        EXPECT_FALSE(list.addToObjectList("o", &lent, false));
        ASSERT_TRUE(list.addToObjectList("o", new CmBuffer(4), true));
        ASSERT_TRUE(list.addToObjectList("o", new ArchiveNode(3), true));

        CmObject* got = list.getNextListObject("o", "ArchiveNode");
        ASSERT_NE(got, nullptr);
        got->release();
        // The cursor now stands on the CmBuffer. The mismatch gives null but still moves the
        // cursor on, so null here does not mean the end, and the next call reaches node 3.
        EXPECT_EQ(list.getNextListObject("o", "ArchiveNode"), nullptr);
        got = list.getNextListObject("o", "ArchiveNode");
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(static_cast<ArchiveNode*>(got)->value, 3);
        got->release();
        EXPECT_EQ(list.getNextListObject("o"), nullptr);
    }
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST(FAttrList, SubListsHandOutReferencesAndClearListsRewindsTheTree)
{
    FAttributes list;
    EXPECT_EQ(list.getNextSubList("none"), nullptr);
    list.addToSubList("empty", nullptr);
    auto* nested = new FAttributes;
    nested->appendToIntList("deep", 1);
    nested->appendToIntList("deep", 2);
    int64 value = 0;
    // Moves the nested cursor off its first item, so that clearLists has something to rewind
    // further down.
    nested->getNextListInt("deep", value);
    list.addToSubList("subs", nested);
    ArchiveNode node(6);
    EXPECT_TRUE(list.addStoredObjectToSubList("subs", &node, true));

    FAttributes* first = list.getNextSubList("subs");
    EXPECT_EQ(first, nested);
    first->release();
    ArchiveNode restored;
    // The second item is the stored node, read into an existing object. The repeated call then
    // meets the end, returns false and starts the list over.
    EXPECT_TRUE(list.restoreFromSubList("subs", &restored));
    EXPECT_EQ(restored.value, 6);
    EXPECT_FALSE(list.restoreFromSubList("subs", &restored));

    // Takes the first item again and leaves the cursor on the second. Without the rewind in
    // clearLists, the next call would not return nested.
    list.getNextSubList("subs")->release();
    list.clearLists();
    FAttributes* again = list.getNextSubList("subs");
    EXPECT_EQ(again, nested);
    again->release();
    ASSERT_TRUE(nested->getNextListInt("deep", value));
    EXPECT_EQ(value, 1);
}

TEST(FAttrList, FindInstanceAttributesStopsJustAfterTheProxyFound)
{
    FAttributes list;
    list.addToObjectList("o", new ArchiveNode(1), true);
    auto* stored = new FAttributes;
    list.addToObjectList("o", new FXmlInstance(32, "Wanted", stored), true);
    EXPECT_EQ(list.findInstanceAttributes("o", "Other"), nullptr);
    EXPECT_EQ(list.findInstanceAttributes("o", "Wanted"), stored);
    // The search left the cursor behind the proxy, which was the last item, so nothing follows.
    EXPECT_EQ(list.getNextListObject("o"), nullptr);
}

TEST(FAttrList, AnAttrBufferCloneSharesTheBytes)
{
    uint8 bytes[2] = {1, 2};
    FAttrBuffer buffer(bytes, 2);
    FAttrBuffer* clone = buffer.clone();
    EXPECT_EQ(clone->data, bytes);
    EXPECT_EQ(clone->size, 2u);
    clone->release();
}

// Equality rests on the identifier alone: 64 with a target equals 64 without one, while 65 with
// the same target differs. Equal references must also hash alike to work as keys.
TEST(FXmlObject, ReferencesOfOneIdentifierAreEqualWhateverTheirTargets)
{
    auto* instance = new FXmlInstance(64, "X", nullptr);
    FXmlReference bound(64, instance);
    FXmlReference unbound(64);
    EXPECT_TRUE(bound.isEqual(&unbound));
    EXPECT_EQ(bound.hash(50), unbound.hash(50));
    FXmlReference other(65, instance);
    EXPECT_FALSE(bound.isEqual(&other));
    instance->release();
}

TEST(FAttributes, MakeSelfContainedTurnsObjectsIntoOneInstanceAndItsReferences)
{
    int before = ArchiveNode::alive;
    {
        FAttributes list;
        auto* node = new ArchiveNode(8);
        list.setObject("a", node, FAttributes::kShared);
        list.setObject("b", node, FAttributes::kShared);
        // The list now holds the only references, so replacing both entries must destroy the node.
        node->release();
        static const char16 lentText[] = u"lent";
        list.setUnicode("t", lentText, false);
        uint8 bytes[3] = {4, 5, 6};
        list.setBinary("block", bytes, 3, false);

        ASSERT_TRUE(list.makeSelfContained());
        EXPECT_EQ(ArchiveNode::alive, before);
        CmObject* a = list.findValue("a")->getObject();
        CmObject* b = list.findValue("b")->getObject();
        ASSERT_TRUE(a->isTypeOf("FXmlInstance"));
        ASSERT_TRUE(b->isTypeOf("FXmlReference"));
        EXPECT_EQ(static_cast<FXmlReference*>(b)->getTarget(), a);
        EXPECT_FALSE(list.findValue("t")->isLentText());
        EXPECT_TRUE(list.findValue("block")->getObject()->isTypeOf("FMemoryStream"));
        // Changing the caller's array after the conversion shows that the block was copied: its
        // first byte is still 4.
        bytes[0] = 0;
        EXPECT_EQ(static_cast<const uint8*>(list.getBinaryData("block"))[0], 4);

        CmObject* live = list.getObject("b", "ArchiveNode");
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(static_cast<ArchiveNode*>(live)->value, 8);
        live->release();
    }
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST(FAttributes, MakeSelfContainedEndsOnACycleAndFreesIt)
{
    int before = ArchiveNode::alive;
    {
        FAttributes list;
        auto* first = new ArchiveNode(1);
        auto* second = new ArchiveNode(2);
        // The two nodes refer to each other, so a walk that did not recognise objects already
        // stored would never end.
        first->setLink(second);
        second->setLink(first);
        list.setObject("ring", first, FAttributes::kShared);
        ASSERT_TRUE(list.makeSelfContained());
        // The ring of live objects is the test's own to break.
        first->setLink(nullptr);
        first->release();
        second->release();
        EXPECT_EQ(ArchiveNode::alive, before);

        auto* again = static_cast<ArchiveNode*>(list.getObject("ring", "ArchiveNode"));
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again->link, nullptr);
        EXPECT_EQ(again->link->value, 2);
        EXPECT_EQ(again->link->link, again);
        // The rebuilt nodes form a ring as well, which has to be opened before the release can
        // free them.
        again->link->setLink(nullptr);
        again->release();
    }
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST(FAttributes, MakeSelfContainedStopsAtAnObjectThatRefusesToStoreItself)
{
    FAttributes list;
    ArchiveNode refusing(1);
    refusing.refuseStore = true;
    // Borrowed, because the object lives on the stack. After the refusal the entry must still hold
    // that same object.
    list.setObject("r", &refusing, FAttributes::kBorrowed);
    EXPECT_FALSE(list.makeSelfContained());
    EXPECT_EQ(list.findValue("r")->getObject(), &refusing);
}

} // namespace
} // namespace Quelmarsh
