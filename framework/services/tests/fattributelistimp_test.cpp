/*
 * Checks the attribute list interface over named attributes: numbers, texts, binary blocks and
 * objects. A list either keeps a slot of its own or works on one that the caller passes in and
 * must release. The tests look at who owns what: texts and binary blocks are copied, Cm objects
 * are only pointed at, and foreign objects are wrapped and held through the reference handed over.
 * They also cover what failed lookups leave untouched and what copying to another list passes on.
 */
#include "framework/services/fattributelistimp.h"

#include "base/classfactory.h"
#include "cm/cmbuffer.h"
#include "cm/cmdelegatingunknown.h"
#include "framework/services/fidattribute.h"
#include "framework/services/tests/attributetestobjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace Quelmarsh
{
namespace
{

using AttributeTest::Counted;
using AttributeTest::Foreign;

// A list made through the class factory, released at the end.
struct CreatedList
{
    explicit CreatedList(const FUID& id)
    {
        FUnknown* unknown = ClassFactory::instance()->createObject(&id);
        // The query takes its own reference, so the one from creation is given up right after and
        // the list remains alive through this pointer alone. It stays null if creation or the
        // query fails.
        list = queryInterfaceOf<IAttributeList2>(unknown);
        if (unknown) unknown->release();
    }
    ~CreatedList()
    {
        if (list) list->release();
    }
    IAttributeList2* list = nullptr;
};

TEST(FAttributeListImp, BothIdsCreateAListOfItsOwn)
{
    for (const FUID* id : {&IAttributeList::iid, &IAttributeList2::iid})
    {
        CreatedList created(*id);
        ASSERT_NE(created.list, nullptr);
        EXPECT_TRUE(created.list->isEmpty());
        // Both interfaces must lead to the same list: the value set through the older one is read
        // back through the newer one.
        IAttributeList* first = queryInterfaceOf<IAttributeList>(created.list);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->setInt("n", 4));
        EXPECT_EQ(created.list->getInt("n"), 4);
        first->release();
    }
}

TEST(FAttributeListImp, NumbersAndTextsByName)
{
    CreatedList created(IAttributeList2::iid);
    IAttributeList2* list = created.list;
    ASSERT_NE(list, nullptr);

    // Marks that a failed lookup must leave in place. The forms without an output argument give 0
    // or null instead.
    int64 integer = 99;
    double number = 9.5;
    EXPECT_FALSE(list->getInt("absent", integer));
    EXPECT_FALSE(list->getFloat("absent", number));
    EXPECT_EQ(integer, 99);
    EXPECT_EQ(number, 9.5);
    EXPECT_EQ(list->getInt("absent"), 0);
    EXPECT_EQ(list->getString16("absent"), nullptr);

    list->setInt("count", -3);
    list->setFloat("ratio", 0.5);
    char16 text[] = u"42 and more";
    list->setString16("text", text);
    text[0] = u'x'; // the list holds its own copy

    EXPECT_TRUE(list->getInt("count", integer));
    EXPECT_EQ(integer, -3);
    EXPECT_TRUE(list->getFloat("ratio", number));
    EXPECT_EQ(number, 0.5);
    // A text read as a number gives its leading digits: "42 and more" becomes 42.
    EXPECT_EQ(list->getInt("text"), 42);
    EXPECT_EQ(std::u16string(list->getString16("text")), u"42 and more");
    EXPECT_TRUE(list->hasAttribute("count"));
    EXPECT_FALSE(list->hasAttribute("Count"));
    EXPECT_TRUE(list->removeAttribute("count"));
    EXPECT_FALSE(list->removeAttribute("count"));
    EXPECT_FALSE(list->isEmpty());
}

// Records what copyTo hands over.
class RecordingList : public FAttributeListImp
{
public:
    bool setInt(const char8* name, int64 value) override
    {
        seen[name] = "int " + std::to_string(value);
        return true;
    }
    bool setFloat(const char8* name, double value) override
    {
        seen[name] = "float " + std::to_string(value);
        return true;
    }
    bool setString16(const char8* name, const char16* text) override
    {
        // Texts arrive here in wide form, including those stored as 8-bit; they are turned back so
        // that one map can hold them all.
        seen[name] = "text " + std::string(String(text).text8());
        return true;
    }
    std::map<std::string, std::string> seen;
};

// The target's own setters are overridden, so the test sees each call that copyTo makes.
TEST(FAttributeListImp, CopyToHandsOverNumbersAndTextsOnly)
{
    AttributeSlot::Slot slot = nullptr;
    char8 lent[] = "lent";
    Counted object;
    AttributeSlot::setInt(slot, "i", 7);
    AttributeSlot::setFloat(slot, "f", 0.25);
    AttributeSlot::setString8(slot, "t8", lent, true);
    AttributeSlot::setString16(slot, "t16", u"wide", false);
    AttributeSlot::setObject(slot, "o", &object, AttributeSlot::kUncounted);
    {
        // Works directly on the caller's slot. The inner block ends the list's life before the
        // slot is checked and released.
        FAttributeListImp list(&slot);
        RecordingList target;
        list.copyTo(&target);
        // "o" is missing because objects aren't handed over. The lent 8-bit text arrives through
        // the wide setter like the other, and 0.25 shows six decimals because std::to_string
        // prints it so.
        EXPECT_EQ(target.seen,
                  (std::map<std::string, std::string>{
                      {"i", "int 7"}, {"f", "float 0.250000"}, {"t8", "text lent"}, {"t16", "text wide"}}));
    }
    EXPECT_NE(slot, nullptr); // the caller's slot outlives the list
    AttributeSlot::release(slot);
}

TEST(FAttributeListImp, BinaryBlocksAreCopiedIntoBuffers)
{
    FAttributeListImp list;
    const char bytes[] = "abcdef";
    // An empty block, a missing name and missing data are each refused before anything is stored,
    // so the list stays empty.
    EXPECT_FALSE(list.setBinary("b", bytes, 0));
    EXPECT_FALSE(list.setBinary(nullptr, bytes, 3));
    EXPECT_FALSE(list.setBinary("b", nullptr, 3));
    EXPECT_TRUE(list.isEmpty());

    EXPECT_TRUE(list.setBinary("b", bytes, 6));
    const void* data = nullptr;
    int32 size = 0;
    // Both outputs are required; without a place for the size the call fails even though the block
    // exists.
    EXPECT_FALSE(list.getBinary("b", &data, nullptr));
    ASSERT_TRUE(list.getBinary("b", &data, &size));
    EXPECT_EQ(size, 6);
    EXPECT_NE(data, bytes);
    EXPECT_EQ(std::memcmp(data, "abcdef", 6), 0);
    EXPECT_EQ(list.getBinaryData("b", 6), data);
    // The size is the least the caller needs: a block of 6 bytes satisfies 6 but not 7.
    EXPECT_EQ(list.getBinaryData("b", 7), nullptr);

    list.setInt("n", 1);
    EXPECT_FALSE(list.getBinary("n", &data, &size));

    // A buffer held as an interface counts too.
    auto* buffer = new CmBuffer("xy", 2);
    AttributeSlot::Slot slot = nullptr;
    // Adopting hands over the test's only reference, so releasing the slot later also frees the
    // buffer.
    AttributeSlot::setInterface(slot, "b", static_cast<FObject*>(buffer), AttributeSlot::kAdopt);
    FAttributeListImp viaInterface(&slot);
    EXPECT_EQ(viaInterface.getBinaryData("b", 2), buffer->bytes());
    EXPECT_EQ(viaInterface.getObject("b"), buffer);
    AttributeSlot::release(slot);
}

TEST(FAttributeListImp, ObjectsArePointedAtAndForeignOnesWrapped)
{
    // Declared outside the block so that it outlives the list, which holds no reference to it.
    Counted object;
    Foreign* foreign = new Foreign;
    foreign->onHeap = true;
    {
        FAttributeListImp list;
        // Null succeeds without storing anything; under a name already in use it removes the
        // entry, as "cm" shows below.
        EXPECT_TRUE(list.setObject("none", nullptr));
        EXPECT_TRUE(list.isEmpty());

        EXPECT_TRUE(list.setObject("cm", static_cast<FObject*>(&object)));
        EXPECT_EQ(list.getObject("cm"), &object);
        EXPECT_EQ(object.getRefCount(), 1); // uncounted

        // The list takes over one reference instead of adding its own. This call makes a second
        // one to hand over, so the test keeps the first.
        foreign->addRef(); // the reference handed to the list
        EXPECT_TRUE(list.setObject("foreign", foreign));
        CmObject* wrapper = list.getObject("foreign");
        ASSERT_NE(wrapper, nullptr);
        ASSERT_TRUE(wrapper->isTypeOf("CmDelegatingUnknown", true));
        EXPECT_EQ(static_cast<CmDelegatingUnknown*>(wrapper)->getInner(), foreign);
        // One reference is the test's, the other belongs to the wrapper; wrapping adds none.
        EXPECT_EQ(foreign->references, 2);

        EXPECT_TRUE(list.setObject("cm", nullptr));
        EXPECT_FALSE(list.hasAttribute("cm"));
    }
    // The end of the list destroyed the wrapper, which gave back its reference: 2 became 1. The
    // release that follows brings it to 0 and deletes the object, as it was marked as being on the
    // heap.
    EXPECT_EQ(foreign->references, 1);
    foreign->release();
}

} // namespace
} // namespace Quelmarsh
