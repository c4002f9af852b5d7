// The attribute forms of the stream-side objects and of the delegating wrapper.
#include "base/fvariant.h"
#include "base/iattributepersistence.h"
#include "cm/cmdelegatingunknown.h"
#include "cm/cmstring.h"
#include "cm/cmuid.h"
#include "framework/services/fattributevalue.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quelmarsh
{
namespace
{

using Testing::TestArchive;

// A component that persists one number through the attribute interface.
class PersistentComponent final : public IAttributePersistence
{
public:
    // The tests compare this id as text and as raw bytes, so its four words fix both the GUID
    // string and what getClassID copies.
    static constexpr FUID classId{0x5A17C0DE, 0x0BADF00D, 0x12345678, 0x9ABCDEF0};

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid || interfaceId == IAttributePersistence::iid)
        {
            // The caller gets a reference of its own and must release it. Both ids hand out the
            // same IAttributePersistence base, and valueOf relies on that when it casts back down.
            addRef();
            *object = static_cast<IAttributePersistence*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override
    {
        // The count is copied to a local because the object may be gone after the delete, when the
        // member can no longer be read.
        int left = --references;
        if (left == 0) delete this;
        return uint32(left);
    }
    tresult getClassID(uint8* id) override
    {
        // Copies exactly 16 bytes, so the caller's buffer must hold at least that many.
        std::memcpy(id, classId.bytes(), 16);
        return kResultOk;
    }
    tresult writeState(IAttributes* attributes) override
    {
        FVariant number(value);
        return attributes->setValue("number", number);
    }
    tresult readState(IAttributes* attributes) override
    {
        FVariant number;
        // Without a stored number the component keeps its value and answers kResultFalse.
        if (attributes->getValue("number", number) != kResultOk) return kResultFalse;
        value = number.getInt();
        return kResultOk;
    }

    int64 value = 0;
    // Starts at one for whoever calls new; that reference must be released or passed on.
    int references = 1;
};

FUnknown* createComponent(const FUID& id)
{
    // The new component carries one reference for the caller, and any other id gives null, which
    // is how a class that cannot be created looks to the wrapper.
    return id == PersistentComponent::classId ? static_cast<IAttributePersistence*>(new PersistentComponent)
                                              : nullptr;
}

int64 valueOf(const CmDelegatingUnknown& wrapper)
{
    // The downcast holds only because each component in these tests is a PersistentComponent. An
    // empty wrapper gives -1, so no test may use -1 as a stored value.
    auto* component =
        static_cast<PersistentComponent*>(static_cast<IAttributePersistence*>(wrapper.getInner()));
    return component ? component->value : -1;
}

// Installs the component creator for one test.
class WrapperForms : public ::testing::Test
{
protected:
    void SetUp() override { CmDelegatingUnknown::setComponentCreator(&createComponent); }
    // The creator is static state of the wrapper class; clearing it keeps one test's function from
    // serving the next.
    void TearDown() override { CmDelegatingUnknown::setComponentCreator(nullptr); }

    static CmDelegatingUnknown* wrapperOf(int64 value)
    {
        auto* component = new PersistentComponent;
        component->value = value;
        // The wrapper has to hold its own reference, since the one from new is dropped on the next
        // line. The caller owns the returned wrapper and releases it at the end of the test.
        auto* wrapper = new CmDelegatingUnknown(component);
        component->release();
        return wrapper;
    }
};

TEST_F(WrapperForms, TheAttributeFormHoldsTheClassIdAndTheComponentsOwnList)
{
    CmDelegatingUnknown* wrapper = wrapperOf(42);
    FAttributes list;
    ASSERT_TRUE(wrapper->storeAttributes(&list));
    std::u16string guid;
    EXPECT_TRUE(list.getString("GUID", guid));
    // The text is the four words of classId in order, eight hex digits each and without
    // separators, which makes 32 characters.
    EXPECT_EQ(guid, u"5A17C0DE0BADF00D123456789ABCDEF0");
    ASSERT_NE(list.getAttributes("ObjData"), nullptr);
    EXPECT_EQ(list.getAttributes("ObjData")->getIntValue("number"), 42);

    CmDelegatingUnknown restored;
    ASSERT_TRUE(restored.restoreAttributes(&list));
    EXPECT_EQ(valueOf(restored), 42);

    // With no creator the same complete list cannot be restored: the call fails and the wrapper
    // stays without an inner component.
    CmDelegatingUnknown::setComponentCreator(nullptr);
    CmDelegatingUnknown uncreatable;
    EXPECT_FALSE(uncreatable.restoreAttributes(&list));
    EXPECT_EQ(uncreatable.getInner(), nullptr);
    wrapper->release();
}

TEST_F(WrapperForms, AnUncreatableClassStillLeavesTheArchiveBehindItsList)
{
    CmDelegatingUnknown* wrapper = wrapperOf(7);
    // This string is written right behind the wrapper. Reading it back correctly shows that
    // restoring the wrapper consumed exactly its own data.
    CmString after("next value");
    FMemoryStream stream;
    {
        TestArchive writer(&stream, 1, nullptr);
        ASSERT_TRUE(wrapper->store(&writer));
        ASSERT_TRUE(after.store(&writer));
    }
    for (bool creatable : {true, false})
    {
        // The second pass runs without a creator, so restore returns false and valueOf gives -1,
        // yet the string behind must still be found.
        CmDelegatingUnknown::setComponentCreator(creatable ? &createComponent : nullptr);
        stream.rewind();
        TestArchive reader(&stream, 0, nullptr);
        CmDelegatingUnknown restored;
        EXPECT_EQ(restored.restore(&reader), creatable);
        EXPECT_EQ(valueOf(restored), creatable ? 7 : -1);
        CmString next;
        EXPECT_TRUE(next.restore(&reader));
        EXPECT_TRUE(next.isEqual(&after)) << creatable;
    }
    wrapper->release();
}

TEST_F(WrapperForms, AnInterfaceValueStoresThroughItsWrapper)
{
    CmDelegatingUnknown* wrapper = wrapperOf(5);
    FAttributeValue value;
    value.setInterface(wrapper->getInner(), FAttributeValue::kCounted);
    FMemoryStream stream;
    {
        TestArchive writer(&stream, 1, nullptr);
        ASSERT_TRUE(value.store(&writer));
    }
    stream.rewind();
    TestArchive reader(&stream, 0, nullptr);
    FAttributeValue read;
    ASSERT_TRUE(read.restore(&reader));
    // The value was stored from the inner component alone, so a component here means that class id
    // and state both travelled and the creator was called.
    ASSERT_NE(read.getInterface(), nullptr);
    EXPECT_EQ(
        static_cast<PersistentComponent*>(static_cast<IAttributePersistence*>(read.getInterface()))->value,
        5);
    wrapper->release();
}

TEST(FMemoryStreamForm, TheContentGoesUnderDataAndComesBackAsACopy)
{
    FMemoryStream source;
    source.writeRaw("abc", 3);
    FAttributes list;
    ASSERT_TRUE(source.storeAttributes(&list));
    // The list holds the stream's own buffer and not a copy, so the source must stay alive and
    // unchanged while the list is used.
    EXPECT_EQ(list.getBinaryData("Data"), source.getData());
    EXPECT_EQ(list.getBinarySize("Data"), 3u);

    FMemoryStream restored;
    // The old content is 18 bytes, so a size of 3 afterwards shows that restoring replaces the
    // content and does not just overwrite its start.
    restored.writeRaw("longer old content", 18);
    ASSERT_TRUE(restored.restoreAttributes(&list));
    ASSERT_EQ(restored.getSize(), 3);
    EXPECT_EQ(std::memcmp(restored.getData(), "abc", 3), 0);
    EXPECT_NE(restored.getData(), source.getData());

    FAttributes other;
    other.setBinary("Key", "xy", 2, true);
    // The second argument names the entry to read in place of "Data".
    ASSERT_TRUE(restored.restoreAttributes(&other, "Key"));
    EXPECT_EQ(restored.getSize(), 2);
    FAttributes empty;
    // A list without the entry still counts as success and leaves the stream empty.
    EXPECT_TRUE(restored.restoreAttributes(&empty));
    EXPECT_EQ(restored.getSize(), 0);
}

} // namespace
} // namespace Quelmarsh
