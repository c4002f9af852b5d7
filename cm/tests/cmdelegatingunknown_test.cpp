/*
 * Checks a wrapper that keeps a reference to another object, passes interface queries on to it and
 * tells an owner when the wrapper's last reference goes. Foreign exposes its reference count, so
 * the tests can follow every reference taken and given back. RecordingOwner notes who ended and
 * what the inner count was at that moment, which fixes the order of the teardown.
 */
#include "cm/cmdelegatingunknown.h"

#include "cm/cminstanceowner.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh
{
namespace
{

// A foreign object: answers FUnknown and one interface of its own, and counts.
class Foreign : public FUnknown
{
public:
    static constexpr FUID ownId{0x11111111, 0x22222222, 0x33333333, 0x44444444};

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid || interfaceId == ownId)
        {
            // A successful query hands out a reference that the caller must release.
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    // Nothing is deleted at zero, so the object can live on the stack and its count can still be
    // read afterwards.
    uint32 release() override { return uint32(--references); }

    int references = 1;
};

struct RecordingOwner : CmInstanceOwner
{
    void instanceEnded(CmDelegatingUnknown* wrapper) override
    {
        ended.push_back(wrapper);
        // The count has to be copied during the call, since a later look could not tell which came
        // first; -1 means no inner object was set.
        innerReferencesThen = inner ? inner->references : -1;
    }
    std::vector<CmDelegatingUnknown*> ended;
    Foreign* inner = nullptr;
    int innerReferencesThen = 0;
};

TEST(CmDelegatingUnknown, ForwardsQueriesToTheInnerObject)
{
    Foreign foreign;
    auto* wrapper = new CmDelegatingUnknown(&foreign);
    // The wrapper adds its own reference to the initial one.
    EXPECT_EQ(foreign.references, 2);

    void* answer = nullptr;
    EXPECT_EQ(wrapper->queryInterface(Foreign::ownId, &answer), kResultOk);
    // The answer is the inner object itself, not the wrapper, and the query raised its count to 3.
    EXPECT_EQ(answer, &foreign);
    EXPECT_EQ(foreign.references, 3);
    foreign.release();

    auto* empty = new CmDelegatingUnknown;
    // Starting from a pointer that is not null shows that a failed query clears it.
    answer = &foreign;
    EXPECT_EQ(empty->queryInterface(Foreign::ownId, &answer), kNoInterface);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(empty->queryInterface(FObject::iid(), &answer), kNoInterface);

    EXPECT_EQ(wrapper->clone(), nullptr);
    EXPECT_FALSE(wrapper->store(nullptr));
    wrapper->release();
    empty->release();
    EXPECT_EQ(foreign.references, 1);
}

TEST(CmDelegatingUnknown, TheLastReleaseTellsTheOwnerOnceAfterReleasingTheObject)
{
    Foreign foreign;
    RecordingOwner owner;
    owner.inner = &foreign;
    auto* wrapper = new CmDelegatingUnknown(&foreign, &owner);
    wrapper->addRef();
    // The count goes from 2 to 1 here, which must not reach the owner.
    wrapper->release();
    EXPECT_TRUE(owner.ended.empty());
    wrapper->release();
    // The wrapper has had its last release, so it is compared as an address and not used.
    EXPECT_EQ(owner.ended, std::vector<CmDelegatingUnknown*>{wrapper});
    // Only the test's own reference is left, so the wrapper had released the object before it told
    // the owner.
    EXPECT_EQ(owner.innerReferencesThen, 1);
}

TEST(CmDelegatingUnknown, EqualWhenWrappingTheSameObjectWhateverTheOwners)
{
    Foreign a;
    Foreign b;
    RecordingOwner owner1;
    RecordingOwner owner2;
    struct Case
    {
        FUnknown* first;
        CmInstanceOwner* firstOwner;
        FUnknown* second;
        CmInstanceOwner* secondOwner;
        bool equal;
    };
    // Owners play no part in equality, and two wrappers without an object are not equal.
    const Case cases[] = {
        {&a, nullptr, &a, nullptr, true},
        {&a, &owner1, &a, &owner2, true},
        {&a, nullptr, &b, nullptr, false},
        {&a, &owner1, &b, &owner1, false},
        {nullptr, nullptr, nullptr, nullptr, false},
        {&a, nullptr, nullptr, nullptr, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        CmDelegatingUnknown first(c.first, c.firstOwner);
        CmDelegatingUnknown second(c.second, c.secondOwner);
        EXPECT_EQ(first.isEqual(&second), c.equal) << "case " << index;
        EXPECT_EQ(second.isEqual(&first), c.equal) << "case " << index;
        // A wrapper equals itself even when it is empty, although it differs from another empty
        // one.
        EXPECT_TRUE(first.isEqual(&first));
        ++index;
    }
    CmObject plain;
    CmDelegatingUnknown wrapper(&a);
    EXPECT_FALSE(wrapper.isEqual(&plain));
    EXPECT_FALSE(wrapper.isEqual(nullptr));
}

} // namespace
} // namespace Quelmarsh
