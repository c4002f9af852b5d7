/*
 * Checks the run-time class records of CmObject and its containers, the defaults CmObject gives
 * for comparing, hashing, storing and cloning, the forwarding of change messages, and the iterator
 * searches. The class tests walk tables of records and compare what the factory, the object and
 * the record say about the same class. Most objects are held through owned(), which takes over the
 * reference that new or clone() hands out, so the asserted counts of 1 mean that nobody else kept
 * a reference.
 */
#include "base/classfactory.h"
#include "cm/cmarray.h"
#include "cm/cmhashtable.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmorderedarray.h"
#include "cm/cmqueue.h"
#include "cm/cmstack.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quelmarsh
{
namespace
{

using CmTest::makeValue;

TEST(CmObject, EveryCreatableClassComesFromTheFactoryByNameEmptyWithOneReference)
{
    // Naming each class here links its record into the test program.
    const MetaClass* records[] = {&CmObject::metaClassRecord,       &CmArray::metaClassRecord,
                                  &CmOrderedArray::metaClassRecord, &CmLinkedList::metaClassRecord,
                                  &CmQueue::metaClassRecord,        &CmStack::metaClassRecord,
                                  &CmHashTable::metaClassRecord};
    for (const MetaClass* record : records)
    {
        SCOPED_TRACE(record->getName());
        EXPECT_EQ(ClassFactory::instance()->findClass(record->getName()), record);
        // The pointer comes back raw and carries the single reference checked below, so each round
        // has to end with release().
        FUnknown* unknown = ClassFactory::instance()->createObject(record->getName());
        auto* object = castToObject<CmObject>(unknown);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->isA(), record->getName());
        EXPECT_EQ(object->getMetaClass(), record);
        EXPECT_EQ(object->getRefCount(), 1);
        // The cast gives null for CmObject itself, which is no container, so the count and
        // ownership checks run for the other six records.
        if (auto* container = castToObject<CmContainer>(unknown))
        {
            EXPECT_EQ(container->getCount(), 0);
            EXPECT_EQ(container->getOwnership(), 0);
        }
        object->release();
    }
    // Finding and creating are separate: CmContainer has a record under its name, but asking for
    // an object of it gives null.
    EXPECT_EQ(ClassFactory::instance()->createObject("CmContainer"), nullptr);
    EXPECT_NE(ClassFactory::instance()->findClass("CmContainer"), nullptr);
}

TEST(CmObject, ClassRecordsFormTheClassTree)
{
    // The chain of records stops at CmObject, whose parent is null, although isTypeOf() also
    // accepts FObject. Queue and stack hang under the linked list, so they reach CmContainer in
    // two steps.
    struct Case
    {
        const MetaClass* record;
        const MetaClass* parent;
    } cases[] = {
        {&CmObject::metaClassRecord, nullptr},
        {&CmContainer::metaClassRecord, &CmObject::metaClassRecord},
        {&CmArray::metaClassRecord, &CmContainer::metaClassRecord},
        {&CmOrderedArray::metaClassRecord, &CmContainer::metaClassRecord},
        {&CmLinkedList::metaClassRecord, &CmContainer::metaClassRecord},
        {&CmQueue::metaClassRecord, &CmLinkedList::metaClassRecord},
        {&CmStack::metaClassRecord, &CmLinkedList::metaClassRecord},
        {&CmHashTable::metaClassRecord, &CmContainer::metaClassRecord},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.record->getName());
        EXPECT_EQ(c.record->getParent(), c.parent);
        EXPECT_FALSE(c.record->getClassID().isValid());
        EXPECT_EQ(c.record->getFlags(), 0);
    }
}

TEST(CmObject, TypeTestsAnswerOwnNameAndWithBasesTheNamesUpToFObject)
{
    auto object = owned(new CmObject);
    EXPECT_TRUE(object->isA("CmObject"));
    EXPECT_FALSE(object->isA("FObject"));
    EXPECT_FALSE(object->isTypeOf("FObject", false));
    EXPECT_TRUE(object->isTypeOf("FObject", true));
    // A null name matches nothing and letter case counts, even when the bases are included in the
    // search.
    EXPECT_FALSE(object->isTypeOf(nullptr, true));
    EXPECT_FALSE(object->isTypeOf("cmobject", true));

    auto queue = owned(new CmQueue);
    EXPECT_STREQ(queue->isA(), "CmQueue");
    // Each of these names is accepted only when the second argument asks for bases; with false,
    // just the object's own class name counts.
    for (const char8* base : {"CmLinkedList", "CmContainer", "CmObject", "FObject"})
    {
        EXPECT_TRUE(queue->isTypeOf(base, true)) << base;
        EXPECT_FALSE(queue->isTypeOf(base, false)) << base;
    }
    EXPECT_FALSE(queue->isTypeOf("CmStack", true));
    auto array = owned(new CmArray);
    EXPECT_TRUE(array->isTypeOf("CmContainer", true));
    EXPECT_FALSE(array->isTypeOf("CmLinkedList", true));
}

TEST(CmObject, DefaultsAreIdentityAddressOrderAndAddressHash)
{
    auto a = owned(new CmObject);
    auto b = owned(new CmObject);
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_EQ(a->compare(a), 0);
    // Two distinct objects never compare 0. Swapping the sides flips the sign, and the lower
    // address sorts first.
    EXPECT_EQ(a->compare(b), -b->compare(a));
    EXPECT_EQ(std::abs(a->compare(b)), 1);
    EXPECT_EQ(a->compare(b), a.get() < b.get() ? -1 : 1);

    // With a table size of 1 the only possible index is 0.
    EXPECT_EQ(a->hash(1), 0);
    // The bucket is the address shifted right by four bits, modulo the table size. An address of
    // 0x1240 becomes 0x124, which is 292, and 292 % 97 gives 1.
    const auto expected = static_cast<int32>((reinterpret_cast<std::uintptr_t>(a.get()) >> 4) % 97);
    EXPECT_EQ(a->hash(97), expected);
    EXPECT_EQ(a->hash(97), expected);

    // Without an archive, store and restore still answer true, while the two attribute calls
    // answer false.
    EXPECT_TRUE(a->store(nullptr));
    EXPECT_TRUE(a->restore(nullptr));
    EXPECT_FALSE(a->storeAttributes(nullptr));
    EXPECT_FALSE(a->restoreAttributes(nullptr));
    EXPECT_EQ(a->notify(nullptr), 0);
}

TEST(CmObject, CloneIsANewPlainObjectWithOneReference)
{
    auto object = owned(new CmObject);
    auto copy = owned(object->clone());
    EXPECT_NE(copy.get(), object.get());
    EXPECT_STREQ(copy->isA(), "CmObject");
    EXPECT_EQ(copy->getRefCount(), 1);
    EXPECT_EQ(object->getRefCount(), 1);
}

// Remembers the last forwarded change and counts the calls. lastChanged takes no reference, so it
// may only be used while the changed object is alive.
class Watcher : public CmObject
{
public:
    void updateFromObject(CmObject* changed, int32 message) override
    {
        lastChanged = changed;
        lastMessage = message;
        ++calls;
    }

    CmObject* lastChanged = nullptr;
    int32 lastMessage = -1;
    int calls = 0;
};

// Answers the framework-object query without being a framework object.
class ForeignUnknown : public FUnknown
{
public:
    // Only the id of FUnknown is answered with the object; for another id the out pointer is set
    // to null before kNoInterface is returned.
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        *object = interfaceId == FUnknown::iid ? this : nullptr;
        return *object ? kResultOk : kNoInterface;
    }
    // The object is a local variable of the test, so the counts are fixed and release() must not
    // delete anything.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

TEST(CmObject, UpdateReachesUpdateFromObjectOnlyForCmObjects)
{
    auto watcher = owned(new Watcher);
    auto changed = owned(new CmObject);
    watcher->update(changed, IDependent::kChanged);
    EXPECT_EQ(watcher->calls, 1);
    EXPECT_EQ(watcher->lastChanged, changed.get());
    EXPECT_EQ(watcher->lastMessage, IDependent::kChanged);
    EXPECT_EQ(changed->getRefCount(), 1);

    auto plain = owned(new FObject);
    ForeignUnknown foreign;
    // A plain FObject, a foreign unknown and null must all be dropped without a call, which leaves
    // the counter at 1. The count of plain shows that a reference taken while testing its type is
    // given back.
    watcher->update(plain, IDependent::kChanged);
    watcher->update(&foreign, IDependent::kChanged);
    watcher->update(nullptr, IDependent::kChanged);
    EXPECT_EQ(watcher->calls, 1);
    EXPECT_EQ(plain->getRefCount(), 1);
}

TEST(CmIterator, EmptyContainerIsAtEndAndSeekLeavesItThere)
{
    auto list = owned(new CmLinkedList);
    std::unique_ptr<CmIterator> iterator(list->newIterator());
    EXPECT_TRUE(iterator->atEnd());
    EXPECT_EQ(iterator->next(), nullptr);
    auto absent = owned(new CmObject);
    // The list is empty and cannot hold this object, yet seek() answers true. The result does not
    // tell a hit from a miss; atEnd() does.
    EXPECT_TRUE(iterator->seek(absent));
    EXPECT_TRUE(iterator->atEnd());
}

TEST(CmIterator, FindNextEqualFindsEachMatchInTurnAndSeekStandsOnTheObject)
{
    auto array = owned(new CmArray);
    auto one = makeValue(1);
    auto two = makeValue(2);
    auto otherOne = makeValue(1);
    for (CmObject* element : {one.get(), two.get(), otherOne.get()})
        array->add(element);

    std::unique_ptr<CmIterator> iterator(array->newIterator());
    auto key = makeValue(1);
    // The search returns the match and leaves the iterator one step behind it, so two becomes
    // current. That is why the same call can be repeated to reach otherOne instead of finding one
    // again.
    EXPECT_EQ(iterator->findNextEqual(key), one.get());
    EXPECT_EQ(iterator->current(), two.get());
    EXPECT_EQ(iterator->findNextEqual(key), otherOne.get());
    EXPECT_EQ(iterator->findNextEqual(key), nullptr);

    iterator->last();
    // Searching backwards tests the current element first and then steps in front of the match.
    // After the match at index 0 nothing is left, so the iterator is at its end.
    EXPECT_EQ(iterator->findPreviousEqual(key), otherOne.get());
    EXPECT_EQ(iterator->findPreviousEqual(key), one.get());
    EXPECT_TRUE(iterator->atEnd());

    // seek() works from any position, here from the end, and stops on the object itself rather
    // than behind it.
    EXPECT_TRUE(iterator->seek(two));
    EXPECT_EQ(iterator->current(), two.get());
}

} // namespace
} // namespace Quelmarsh
