/*
 * Exercises an attribute list through its IAttributes2 interface, with FVariant carrying the
 * values in and out. The fixture has the class factory make a new list for each test and keeps one
 * reference to it in face; list is the same object seen as its class, for checks the interface
 * does not offer. Much of the checking concerns ownership: whether a variant still owns its object
 * after a call, and whether a result is lent or must be freed by the variant. The last tests work
 * without the fixture.
 */
#include "framework/streams/archives/fattributes.h"

#include "base/classfactory.h"
#include "base/fvariant.h"
#include "cm/cmstring.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/iattributes2.h"
#include "framework/streams/tests/attributestestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using AttributesTesting::ArchiveNode;

// A new list made through the class factory by the interface id, as components do.
class FaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FUID id;
        ASSERT_TRUE(id.fromString("1382126AFECA487197D52A45B042AE99"));
        FUnknown* made = ClassFactory::instance()->createObject(&id);
        ASSERT_NE(made, nullptr);
        // The query adds a reference of its own, so the one from creation can be released next and
        // face alone keeps the list alive.
        face = queryInterfaceOf<IAttributes2>(made);
        made->release();
        ASSERT_NE(face, nullptr);
        // This pointer is not released by the fixture; it is good only as long as face is held.
        list = FAttributes::fromInterface(face);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        // SetUp may stop at a failed assertion before face is set, and TearDown still runs then.
        if (face) face->release();
    }

    IAttributes2* face = nullptr;
    FAttributes* list = nullptr;
};

TEST_F(FaceTest, SetValueStoresCopiesAndANullTextRemoves)
{
    FVariant number(int64(4));
    EXPECT_EQ(face->setValue("n", number), kResultOk);
    char8 text[] = "copy";
    FVariant copied(static_cast<const char8*>(text));
    EXPECT_EQ(face->setValue("t", copied), kResultOk);
    // Changing the caller's buffer after the call shows that the list holds its own copy of the
    // text.
    text[0] = 'X';
    EXPECT_STREQ(list->getText8("t"), "copy");

    FVariant none(static_cast<const char8*>(nullptr));
    // A null text removes the existing entry and answers kResultFalse, so that result does not
    // mean that nothing changed. Only "n" is left afterwards.
    EXPECT_EQ(face->setValue("t", none), kResultFalse);
    EXPECT_FALSE(list->contains("t"));
    EXPECT_EQ(face->countValues(), 1);
    EXPECT_STREQ(face->nameAt(0), "n");
    EXPECT_EQ(face->nameAt(1), nullptr);

    FVariant out;
    EXPECT_EQ(face->getValue("n", out), kResultOk);
    EXPECT_EQ(out.getInt(), 4);
    EXPECT_EQ(face->getValue("missing", out), kResultFalse);
}

TEST_F(FaceTest, SetValueTakesOverAnOwnedObjectAndLendsTheRest)
{
    // The counter is shared by all nodes in the process, so the test compares against its value at
    // the start.
    int before = ArchiveNode::alive;
    auto* owned = new ArchiveNode(1);
    FVariant giving(static_cast<CmObject*>(owned), true);
    EXPECT_EQ(face->setValue("o", giving), kResultOk);
    // The list has taken over the variant's reference. The variant must no longer count as owner,
    // or its destructor would release the object a second time; the count therefore stays at 1.
    EXPECT_FALSE(giving.isOwner());
    EXPECT_EQ(owned->getRefCount(), 1);

    FVariant out;
    EXPECT_EQ(face->getValue("o", out), kResultOk);
    // The plain type without the owner flag means that the object is only lent, so out must not be
    // used for it once the list is emptied.
    EXPECT_EQ(out.getType(), FVariant::kObject);
    EXPECT_EQ(out.getObject(), static_cast<FUnknown*>(owned));
    list->removeAll();
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST_F(FaceTest, ListsGiveTheirItemsAndThenFalse)
{
    for (int64 v : {1, 2, 3})
    {
        FVariant item(v);
        EXPECT_EQ(face->appendToList("ints", item), kResultOk);
    }
    EXPECT_EQ(face->countListItems("ints"), 3);
    FVariant out;
    for (int64 expected : {1, 2, 3})
    {
        ASSERT_EQ(face->nextFromList("ints", out), kResultOk);
        EXPECT_EQ(out.getInt(), expected);
    }
    // The call after the last item answers kResultFalse once and also rewinds, so the next call
    // starts again with 1.
    EXPECT_EQ(face->nextFromList("ints", out), kResultFalse);
    ASSERT_EQ(face->nextFromList("ints", out), kResultOk);
    EXPECT_EQ(out.getInt(), 1);
    EXPECT_EQ(face->rewindList("ints"), kResultOk);
    // Rewinding a name that has no list answers kResultFalse.
    EXPECT_EQ(face->rewindList("none"), kResultFalse);
    EXPECT_EQ(face->rewindAllLists(), kResultOk);

    FVariant wide(u"w");
    EXPECT_EQ(face->appendToList("texts", wide), kResultOk);
    ASSERT_EQ(face->nextFromList("texts", out), kResultOk);
    EXPECT_EQ(out.getType(), FVariant::kString16);
    EXPECT_EQ(std::u16string(out.getString16()), u"w");
}

TEST_F(FaceTest, ACmStringItemComesAsAnOwnedCopyEveryTime)
{
    auto* string = new CmString("item");
    ASSERT_TRUE(list->addToObjectList("strings", string, true));
    FVariant out;
    // The list has one item, so each round reads it and then meets the end. That end rewinds the
    // list, which lets the second round find the item again.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(face->nextFromList("strings", out), kResultOk) << round;
        // The owner flag means that the variant frees the text itself; it is a copy, as the
        // differing pointers below show.
        EXPECT_EQ(out.getType(), FVariant::kString8 | FVariant::kOwner);
        EXPECT_STREQ(out.getString8(), "item");
        EXPECT_NE(out.getString8(), string->text8());
        EXPECT_EQ(face->nextFromList("strings", out), kResultFalse);
    }
    // Reading the item twice has left no extra reference on the string.
    EXPECT_EQ(string->getRefCount(), 1);
}

TEST_F(FaceTest, NestedListsAppendAsSubListsAndComeBackOwned)
{
    auto* nested = new FAttributes;
    FVariant giving(static_cast<CmObject*>(nested), true);
    EXPECT_EQ(face->appendToList("subs", giving), kResultOk);
    EXPECT_FALSE(giving.isOwner());
    FVariant out;
    ASSERT_EQ(face->nextFromList("subs", out), kResultOk);
    // Unlike the object read by getValue above, the sub-list comes with the owner flag, so the
    // variant gives up a reference when it ends. It is the same list that was appended, not a
    // clone.
    EXPECT_EQ(out.getType(), FVariant::kObject | FVariant::kOwner);
    EXPECT_EQ(FAttributes::fromInterface(out.getObject()), nested);

    // An object list that owns refuses a lent object, and the variant keeps its own.
    auto* owned = new ArchiveNode(2);
    FVariant first(static_cast<CmObject*>(owned), true);
    EXPECT_EQ(face->appendToList("objects", first), kResultOk);
    auto* other = new ArchiveNode(3);
    FVariant lent(static_cast<CmObject*>(other), false);
    // The first append made this a list that owns its objects, and a lent one cannot join it. The
    // refused node still belongs to the test, which releases it.
    EXPECT_EQ(face->appendToList("objects", lent), kResultFalse);
    other->release();
}

TEST_F(FaceTest, BinaryDataIsCopiedOnlyWhenItHoldsEnough)
{
    const uint8 bytes[3] = {7, 8, 9};
    EXPECT_EQ(face->setBinary("b", bytes, 3, true), kResultOk);
    EXPECT_EQ(face->binarySize("b"), 3u);
    uint8 out[4] = {};
    // Asking for 4 bytes of a 3-byte block copies nothing at all, not the 3 that are there; asking
    // for exactly 3 succeeds.
    EXPECT_EQ(face->copyBinary("b", out, 4), kResultFalse);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(face->copyBinary("b", out, 3), kResultOk);
    EXPECT_EQ(out[2], 9);
}

TEST(FAttributes, AnswersBothInterfaceIdsAndBothClassNames)
{
    // Both names must lead to a class that answers IAttributes.
    for (const char8* name : {"FAttributes", "Attributes"})
    {
        FUnknown* made = ClassFactory::instance()->createObject(name);
        ASSERT_NE(made, nullptr) << name;
        IAttributes* face = queryInterfaceOf<IAttributes>(made);
        ASSERT_NE(face, nullptr);
        face->release();
        made->release();
    }
    FUID id;
    // This id differs from the one the fixture uses, and the factory must make an FAttributes for
    // it as well.
    ASSERT_TRUE(id.fromString("FA1E32F9CA6D46F5A982F956B1191B58"));
    FUnknown* byId = ClassFactory::instance()->createObject(&id);
    ASSERT_NE(byId, nullptr);
    EXPECT_NE(FAttributes::fromInterface(byId), nullptr);
    byId->release();
}

TEST(FAttributes, AssignVariantObjectFreesWhatTheVariantOwned)
{
    ArchiveNode node(1);
    FVariant variant(static_cast<CmObject*>(new ArchiveNode(2)), true);
    assignVariantObject(variant, &node);
    // The variant now only borrows: node lives on the stack and must not be released by it.
    EXPECT_EQ(variant.getType(), FVariant::kObject);
    EXPECT_EQ(variant.getObject(), static_cast<FUnknown*>(&node));
}

} // namespace
} // namespace Quelmarsh
