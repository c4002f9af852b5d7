/*
 * Exercises the B-tree set, the key/value association and the dictionary built from associations,
 * with reference-counted values as elements. The dictionary looks things up by an equal key and
 * hands out the stored key or value, while the association between them stays its own. Who holds
 * references follows from the ownership flag, which has to be set before elements go in. The
 * ownership tests therefore read the counts after insertion and again after the elements have
 * left, when only the test's own reference may remain. The last test sends a dictionary through an
 * archive and looks a value up in the copy.
 */
#include "cm/cmbtreedictionary.h"
#include "cm/cmbtreeset.h"
#include "cm/cmstring.h"
#include "cm/tests/cmtestvalue.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using CmTest::keysOf;
using CmTest::makeValue;
using CmTest::Value;
using Keys = std::vector<int32>;

// The caller's vector holds a reference to each value, because the set's flag stays at its default
// and the elements must outlive it. Growing the vector moves the smart pointers, not the values,
// so the pointers in the set stay valid.
IPtr<CmBTreeSet> setOf(std::vector<IPtr<Value>>& keep, const Keys& keys)
{
    auto set = owned(new CmBTreeSet);
    for (int32 key : keys)
    {
        keep.push_back(makeValue(key));
        set->add(keep.back());
    }
    return set;
}

TEST(CmBTreeSet, RefusesAnEqualElementThatAPlainTreeKeeps)
{
    auto one = makeValue(1, 1);
    // Equality goes by the first number, so these two are equal though their second numbers
    // differ.
    auto otherOne = makeValue(1, 2);
    CmBTreeSet set;
    CmBTree tree;
    for (CmBTree* container : {static_cast<CmBTree*>(&set), &tree})
    {
        EXPECT_TRUE(container->add(one));
        // The result differs by container and is checked through the counts: the set ends with 1
        // element, the plain tree with 2.
        container->add(otherOne);
    }
    EXPECT_EQ(set.getCount(), 1);
    EXPECT_EQ(tree.getCount(), 2);

    // A set made from a container takes only the first of equal elements.
    CmBTreeSet fromTree(tree);
    EXPECT_EQ(CmTest::elementsOf(fromTree), (std::vector<CmObject*>{one.get()}));
}

TEST(CmBTreeSet, SetOperationsPointAtTheElementsOfTheirOperands)
{
    std::vector<IPtr<Value>> keep;
    auto a = setOf(keep, {1, 3});
    auto b = setOf(keep, {2, 3});
    // The set operations return a new set whose reference passes to the caller, hence owned().
    auto unionSet = owned(CmBTreeSet::unionOf(*a, *b));
    EXPECT_EQ(keysOf(*unionSet), (Keys{1, 2, 3}));
    // The 3 is a's, b's equal one is skipped; nothing is cloned.
    EXPECT_EQ(unionSet->at(2), a->at(1));
    EXPECT_EQ(unionSet->getOwnership(), CmContainer::kNotOwned);

    auto c = setOf(keep, {1, 2, 3});
    auto d = setOf(keep, {2});
    EXPECT_EQ(keysOf(*owned(CmBTreeSet::difference(*c, *d))), (Keys{1, 3}));
    auto e = setOf(keep, {2, 4});
    auto intersection = owned(CmBTreeSet::intersection(*c, *e));
    EXPECT_EQ(keysOf(*intersection), (Keys{2}));
    // The 2 comes from the left operand c; the equal 2 in e only decides that it belongs to the
    // result.
    EXPECT_EQ(intersection->at(0), c->at(1));
}

TEST(CmAssociation, ANullKeyIsNeverEqualAndSortsFirst)
{
    auto key = makeValue(5);
    CmAssociation keyed(key);
    CmAssociation empty;
    CmAssociation alsoEmpty;
    EXPECT_FALSE(empty.isEqual(&alsoEmpty));
    // A null key makes an association unequal even to itself, so isEqual cannot take identity as a
    // shortcut before it looks at the key.
    EXPECT_FALSE(empty.isEqual(&empty));
    EXPECT_EQ(empty.compare(&keyed), -1);
    // Two null keys still give -1 and not 0, so compare does not report them as equal either, in
    // agreement with isEqual.
    EXPECT_EQ(empty.compare(&alsoEmpty), -1);
    EXPECT_EQ(keyed.compare(key), -1); // not an association
    auto equalKey = makeValue(5);
    CmAssociation sameKey(equalKey);
    EXPECT_TRUE(keyed.isEqual(&sameKey));
    EXPECT_EQ(keyed.compare(&sameKey), 0);
    // The hash is that of the bare key for the same argument, so an association and its key land
    // in the same place.
    EXPECT_EQ(keyed.hash(10), key->hash(10));
}

TEST(CmAssociation, CopiesHoldClonesAndAssignmentLetsGoOfTheOldOnes)
{
    auto key = makeValue(1);
    auto value = makeValue(2);
    CmAssociation original(key, value);
    CmAssociation copy(original);
    // The copy holds a different object than the original; the next two lines show that key and
    // value are equal clones.
    ASSERT_NE(copy.getKey(), key.get());
    EXPECT_TRUE(copy.getKey()->isEqual(key));
    EXPECT_TRUE(copy.getValue()->isEqual(value));

    // The clones made above are released here; a leak would show under LSan.
    auto otherKey = makeValue(3);
    CmAssociation other(otherKey, nullptr);
    // Assignment clones the other key as well. A null value is carried over as null, so nothing is
    // cloned for it.
    copy = other;
    EXPECT_EQ(static_cast<Value*>(copy.getKey())->key, 3);
    EXPECT_EQ(copy.getValue(), nullptr);
    // The association does not release its key when it is destroyed, so the clone made by the
    // assignment has to be let go of by hand. The value is null and needs no release.
    copy.getKey()->release();
}

TEST(CmBTreeDictionary, PutFindsAndReplacesByKey)
{
    auto key = makeValue(7);
    auto value = makeValue(70);
    auto newer = makeValue(71);
    CmBTreeDictionary dictionary;
    EXPECT_TRUE(dictionary.put(key, value));
    // An equal key is refused and the stored value stays, which is why the lookup two lines below
    // still yields the 70 and not the 71. Changing a value takes replaceValue.
    EXPECT_FALSE(dictionary.put(makeValue(7), newer));
    EXPECT_EQ(dictionary.getCount(), 1);
    EXPECT_EQ(dictionary.valueOf(makeValue(7)), value.get());
    // The lookup hands back the stored key, not the probe and not the association around it.
    EXPECT_EQ(dictionary.findEqual(makeValue(7)), key.get());
    EXPECT_TRUE(dictionary.containsEqual(makeValue(7)));
    EXPECT_EQ(dictionary.countEqual(makeValue(7)), 1);
    EXPECT_EQ(dictionary.findEqual(makeValue(8)), nullptr);

    EXPECT_TRUE(dictionary.replaceValue(makeValue(7), newer));
    EXPECT_EQ(dictionary.valueOf(key), newer.get());
    // Replacing needs an existing key: for the unknown 8 nothing is inserted and the call reports
    // false.
    EXPECT_FALSE(dictionary.replaceValue(makeValue(8), value));

    // Only associations can be added directly; a bare value is refused even though its key 9 is
    // new.
    EXPECT_FALSE(dictionary.add(makeValue(9)));
    auto sameKey = makeValue(7);
    // The association is new but its key equals the stored 7, so add refuses it as put does. The
    // test still owns it afterwards.
    auto clash = owned(new CmAssociation(sameKey));
    EXPECT_FALSE(dictionary.add(clash));
}

// How a test takes an association out of the dictionary.
enum class Removal
{
    kRemove,
    kRemoveCurrent,
    kRemoveAt,
    kRemoveAll,
    kDestruction,
};

// Empties a dictionary that holds one association with key 1. The smart pointer comes by reference
// so that the destruction case can drop the last reference to the dictionary itself.
void takeOut(IPtr<CmBTreeDictionary>& dictionary, Removal removal)
{
    // Made before the removal, so it stands on the only association, which is the one
    // removeCurrent has to take out.
    std::unique_ptr<CmIterator> iterator(dictionary->newIterator());
    switch (removal)
    {
    case Removal::kRemove:
        // The probe is a different object with the same key, so removal here works by equality,
        // not by identity.
        EXPECT_TRUE(dictionary->remove(makeValue(1)));
        break;
    case Removal::kRemoveCurrent:
        EXPECT_TRUE(dictionary->removeCurrent(iterator.get()));
        break;
    case Removal::kRemoveAt:
        EXPECT_TRUE(dictionary->removeAt(0));
        break;
    case Removal::kRemoveAll:
        dictionary->removeAll();
        break;
    case Removal::kDestruction:
        dictionary = nullptr;
        // The dictionary is gone and the pointer null, so the check for emptiness below must not
        // be reached.
        return;
    }
    EXPECT_TRUE(dictionary->isEmpty());
}

TEST(CmBTreeDictionary, EveryWayOutLeavesKeyAndValueAsTheFlagSays)
{
    // Three flags times five ways out make 15 runs, each with fresh values and a fresh dictionary
    // so that the counts start at 1.
    for (int16 flag : {CmContainer::kNotOwned, CmContainer::kOwned, CmContainer::kShared})
        for (Removal removal : {Removal::kRemove, Removal::kRemoveCurrent, Removal::kRemoveAt,
                                Removal::kRemoveAll, Removal::kDestruction})
        {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", removal " << static_cast<int>(removal));
            auto key = makeValue(1);
            auto value = makeValue(10);
            auto dictionary = owned(new CmBTreeDictionary);
            // The flag has to be set before put, since put decides by it whether to retain key and
            // value.
            dictionary->setOwnership(flag);
            if (flag == CmContainer::kOwned)
            {
                // References handed over to the dictionary.
                key->addRef();
                value->addRef();
            }
            ASSERT_TRUE(dictionary->put(key, value));
            // One reference is the test's own. Under kOwned the second is the one handed over
            // above, under kShared put takes it itself, and under kNotOwned there is none.
            const int32 held = flag == CmContainer::kNotOwned ? 1 : 2;
            EXPECT_EQ(key->getRefCount(), held);
            EXPECT_EQ(value->getRefCount(), held);

            takeOut(dictionary, removal);
            // Back to the test's reference alone. A 2 would mean a reference was not given back,
            // and under kNotOwned the count must not have moved at all.
            EXPECT_EQ(key->getRefCount(), 1);
            EXPECT_EQ(value->getRefCount(), 1);
        }
}

TEST(CmBTreeDictionary, ReplacingAValueFollowsTheFlag)
{
    for (int16 flag : {CmContainer::kNotOwned, CmContainer::kOwned, CmContainer::kShared})
    {
        SCOPED_TRACE(flag);
        // Under flag 1 every call hands a reference over.
        auto handOver = [flag](const IPtr<Value>& object) -> Value*
        {
            // An owning dictionary takes over a reference without adding one, so it must be
            // supplied before the call; for the other flags the plain pointer is enough.
            if (flag == CmContainer::kOwned) object->addRef();
            return object.get();
        };
        auto key = makeValue(1);
        auto old = makeValue(10);
        auto newer = makeValue(11);
        auto dictionary = owned(new CmBTreeDictionary);
        dictionary->setOwnership(flag);
        dictionary->put(handOver(key), handOver(old));
        dictionary->replaceValue(key, handOver(newer));
        // The replaced value is let go of at once: from 2 back to 1 under kOwned and kShared,
        // unchanged at 1 under kNotOwned.
        EXPECT_EQ(old->getRefCount(), 1);
        EXPECT_EQ(newer->getRefCount(), flag == CmContainer::kNotOwned ? 1 : 2);
        // The same value again is held before it is let go of.
        dictionary->replaceValue(key, handOver(newer));
        // Under kOwned the count goes from 2 to 3 by the handover and back to 2 when the old hold
        // on the same object is released; under kShared the dictionary does both steps itself.
        EXPECT_EQ(newer->getRefCount(), flag == CmContainer::kNotOwned ? 1 : 2);
        dictionary = nullptr;
        EXPECT_EQ(key->getRefCount(), 1);
        EXPECT_EQ(newer->getRefCount(), 1);
    }
}

TEST(CmBTreeDictionary, CopiesHaveAssociationsOfTheirOwn)
{
    for (int16 flag : {CmContainer::kNotOwned, CmContainer::kOwned, CmContainer::kShared})
    {
        SCOPED_TRACE(flag);
        auto key = makeValue(1);
        auto value = makeValue(10);
        // An order given explicitly lets the test see below that copies take it over.
        auto dictionary = owned(new CmBTreeDictionary(5));
        dictionary->setOwnership(flag);
        if (flag == CmContainer::kOwned)
        {
            key->addRef();
            value->addRef();
        }
        dictionary->put(key, value);

        auto copy = owned(dictionary->clone());
        auto earlierKey = makeValue(4);
        CmBTreeDictionary assigned;
        // Gives the assignment something to replace: the count of 1 checked below shows that the
        // entry with key 4 is gone.
        assigned.put(earlierKey, nullptr);
        assigned = *dictionary;
        for (CmBTreeDictionary* other : {copy.get(), &assigned})
        {
            EXPECT_EQ(other->getOrder(), 5);
            EXPECT_EQ(other->getOwnership(), flag);
            ASSERT_EQ(other->getCount(), 1);
            // The association is a separate object under all three flags; sharing one would let a
            // removal in the copy disturb the original.
            EXPECT_NE(other->findAssociation(key), dictionary->findAssociation(key));
            // Under kOwned the key is a clone, under the other two flags it is the same object.
            EXPECT_EQ(other->findEqual(key) == key.get(), flag != CmContainer::kOwned);
            EXPECT_TRUE(other->valueOf(key)->isEqual(value));
        }
        // Under kShared the test, the original, the clone and the assigned dictionary hold one
        // reference each, 4 in all. Under kOwned the copies hold clones, leaving the test and the
        // original, so 2.
        const int32 shares = flag == CmContainer::kShared ? 4 : flag == CmContainer::kOwned ? 2 : 1;
        EXPECT_EQ(key->getRefCount(), shares);
        // Removing from the copy leaves the original whole.
        EXPECT_TRUE(copy->remove(key));
        EXPECT_EQ(dictionary->valueOf(key), value.get());
        copy = nullptr;
        dictionary = nullptr;
        // This dictionary lives on the stack until the end of the loop body, so it is emptied by
        // hand to give its references back before the counts are read.
        assigned.removeAll();
        EXPECT_EQ(key->getRefCount(), 1);
        EXPECT_EQ(value->getRefCount(), 1);
    }
}

TEST(CmBTreeDictionary, AddedAssociationsBalanceTheirReferencesToo)
{
    auto key = makeValue(1);
    auto value = makeValue(10);
    auto association = owned(new CmAssociation(key, value));
    {
        CmBTreeDictionary shared;
        shared.setOwnership(CmContainer::kShared);
        EXPECT_TRUE(shared.add(association));
        EXPECT_EQ(association->getRefCount(), 2);
        // One reference from makeValue and one taken by the shared dictionary; the association
        // itself holds none on its key.
        EXPECT_EQ(key->getRefCount(), 2);
    }
    // The block above has destroyed the dictionary, so its references to the association, the key
    // and the value must be gone by now.
    EXPECT_EQ(association->getRefCount(), 1);
    EXPECT_EQ(key->getRefCount(), 1);
    EXPECT_EQ(value->getRefCount(), 1);
}

TEST(CmBTreeDictionary, StoredAndRestoredUnderEveryFlag)
{
    for (int16 flag : {CmContainer::kOwned, CmContainer::kShared})
    {
        CmBTreeDictionary dictionary;
        // Owning comes first so that put takes over the single reference of each new string. Put
        // under kShared would add a second one that no one gives back.
        dictionary.setOwnership(CmContainer::kOwned);
        dictionary.put(new CmString("b"), new CmString("two"));
        dictionary.put(new CmString("a"), new CmString("one"));
        // Switching the flag afterwards leaves the counts alone, and both flags release one
        // reference per object in the end.
        dictionary.setOwnership(flag);

        Testing::ByteVectorStream stream;
        Testing::TestArchive writer(&stream, 1, nullptr);
        ASSERT_TRUE(writer.writeObject(&dictionary));
        stream.rewind();
        Testing::TestArchive reader(&stream, 0, nullptr);
        auto copy = owned(static_cast<CmBTreeDictionary*>(reader.readObject("CmBTreeDictionary")));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getOwnership(), flag);
        ASSERT_EQ(copy->getCount(), 2);
        auto key = owned(new CmString("a"));
        // Found by an equal string made after reading, which shows that the restored dictionary is
        // ordered and searchable, not just filled.
        auto* value = static_cast<CmString*>(copy->valueOf(key));
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value->getText8(), "one");
    }
}

} // namespace
} // namespace Quelmarsh
