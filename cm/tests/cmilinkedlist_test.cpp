/*
 * Tests a linked list whose elements are the links themselves, so the next pointer is part of the
 * object that is stored. Each link must therefore be cut free when it leaves a list and must not
 * drag an old chain into a new one. TestLink gives links an id to compare by, and idsOf walks the
 * chain while checking it against the count and the tail, so most tests need just the expected
 * ids. The last two tests follow references through shared, owned and copied lists.
 */
#include "base/iptr.h"
#include "cm/cmilinkedlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quelmarsh
{
namespace
{

// A link equal to every link with the same id.
class TestLink : public CmILink
{
public:
    QM_DECLARE_CLASS(TestLink, CmILink)

    explicit TestLink(int32 id) : id(id) {}

    // Null or an object of another class fails the cast and so compares unequal.
    bool isEqual(const CmObject* other) const override
    {
        auto* link = dynamic_cast<const TestLink*>(other);
        return link && link->id == id;
    }
    // The copy takes the next pointer along, so a clone of a chained link starts out pointing at
    // the source's following link.
    TestLink* clone() const override { return new TestLink(*this); }

    const int32 id;
};

// The vector keeps one reference to each link, the count that the ownership tests start from and
// return to.
std::vector<IPtr<TestLink>> makeLinks(int32 count)
{
    std::vector<IPtr<TestLink>> links;
    for (int32 i = 0; i < count; ++i)
        links.push_back(owned(new TestLink(i)));
    return links;
}

// The ids from head to tail through the next pointers, checked against the count and tail.
std::vector<int32> idsOf(const CmILinkedList& list)
{
    std::vector<int32> ids;
    // Stays null for an empty list, which then requires a null tail as well.
    const CmILink* last = nullptr;
    for (const CmILink* link = list.getHead(); link; link = link->getNext())
    {
        ids.push_back(static_cast<const TestLink*>(link)->id);
        last = link;
    }
    EXPECT_EQ(static_cast<int32>(ids.size()), list.getCount());
    EXPECT_EQ(list.getTail(), last);
    return ids;
}

using Ids = std::vector<int32>;

TEST(CmILinkedList, InsertionsKeepHeadTailAndChain)
{
    auto links = makeLinks(7);
    CmILinkedList list;
    // The calls build 1, then 0 1, then 0 1 3, then 0 1 2 3, then 0 1 2 3 5, and finally 0 1 2 3 4
    // 5.
    EXPECT_TRUE(list.addLast(links[1]));
    EXPECT_TRUE(list.addFirst(links[0]));
    EXPECT_TRUE(list.add(links[3]));
    EXPECT_TRUE(list.insertAt(2, links[2]));
    EXPECT_TRUE(list.insertAfter(links[3], links[5]));
    EXPECT_TRUE(list.insertBefore(links[5], links[4]));
    EXPECT_EQ(idsOf(list), (Ids{0, 1, 2, 3, 4, 5}));

    std::unique_ptr<CmIterator> iterator(list.newIterator());
    iterator->last();
    EXPECT_TRUE(list.insertAfterCurrent(iterator.get(), links[6]));
    EXPECT_EQ(list.getTail(), links[6].get());
    // Inserting behind the current link does not move the iterator, which stays on link 5.
    EXPECT_EQ(list.indexOfCurrent(iterator.get()), 5);

    auto stranger = owned(new TestLink(9));
    // The position to insert at must be in the list, and a plain CmObject is refused because it is
    // not a link.
    EXPECT_FALSE(list.insertBefore(stranger, stranger));
    EXPECT_FALSE(list.addLast(nullptr));
    EXPECT_FALSE(list.add(owned(new CmObject)));
    EXPECT_EQ(list.getCount(), 7);
}

TEST(CmILinkedList, IndexedInsertAndReplaceRefuseTheEnds)
{
    auto links = makeLinks(5);
    CmILinkedList list;
    for (int32 i = 0; i < 3; ++i)
        list.add(links[i]);
    // insertAt needs the index of an existing link, so with three links index 3 is refused and
    // appending is left to add.
    EXPECT_FALSE(list.insertAt(3, links[3]));
    EXPECT_FALSE(list.insertAt(-1, links[3]));
    // replaceAt does not accept the head, although insertAt does take index 0 below.
    EXPECT_FALSE(list.replaceAt(0, links[3]));
    EXPECT_FALSE(list.replaceAt(3, links[3]));

    // Index 2 is the tail, so the tail pointer must move to the new link and the old link must
    // lose its next pointer.
    EXPECT_TRUE(list.replaceAt(2, links[4]));
    EXPECT_EQ(idsOf(list), (Ids{0, 1, 4}));
    EXPECT_EQ(list.getTail(), links[4].get());
    EXPECT_EQ(links[2]->getNext(), nullptr);
    EXPECT_TRUE(list.insertAt(0, links[3]));
    EXPECT_EQ(idsOf(list), (Ids{3, 0, 1, 4}));
}

TEST(CmILinkedList, AnAppendedLinkForgetsItsOldNext)
{
    auto links = makeLinks(3);
    CmILinkedList source;
    for (const auto& link : links)
        source.add(link);
    auto middleClone = owned(links[1]->clone());
    // Confirms the starting point: the clone still points into the source list.
    ASSERT_EQ(middleClone->getNext(), links[2].get());

    CmILinkedList list;
    list.add(middleClone);
    // Without the cut, a walk through this list would run on into link 2 of the source.
    EXPECT_EQ(list.getTail()->getNext(), nullptr);
    EXPECT_EQ(idsOf(list), (Ids{1}));
    EXPECT_EQ(idsOf(source), (Ids{0, 1, 2}));
}

TEST(CmILinkedList, TakingLinksOutLeavesThemUnchained)
{
    auto links = makeLinks(4);
    CmILinkedList list;
    list.add(links[0]);
    // Taking out the only link must clear both head and tail.
    EXPECT_EQ(list.removeFirst(), links[0].get());
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getTail(), nullptr);
    EXPECT_EQ(links[0]->getNext(), nullptr);
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);

    for (const auto& link : links)
        list.add(link);
    EXPECT_EQ(list.removeLast(), links[3].get());
    EXPECT_EQ(list.getTail(), links[2].get());
    EXPECT_TRUE(list.unlink(links[1]));
    EXPECT_EQ(links[1]->getNext(), nullptr);
    // Link 2 is the tail by now, so idsOf also checks that the tail moves back to link 0.
    EXPECT_TRUE(list.unlink(links[2]));
    EXPECT_EQ(idsOf(list), (Ids{0}));
    // A link that has already been taken out is no longer found.
    EXPECT_FALSE(list.unlink(links[2]));
}

TEST(CmILinkedList, LookupsGoByEqualityAndRemovalByTheLinkGiven)
{
    auto links = makeLinks(3);
    auto equalToOne = owned(new TestLink(1));
    CmILinkedList list;
    for (const auto& link : links)
        list.add(link);
    // The lookups return the list's own link 1, not the equal link passed in.
    EXPECT_EQ(list.findEqualLink(equalToOne), links[1].get());
    EXPECT_EQ(list.findEqual(equalToOne), links[1].get());
    EXPECT_EQ(list.indexOfEqual(equalToOne), 1);
    EXPECT_EQ(list.countEqualLinks(equalToOne), 1);
    EXPECT_EQ(list.findEqualLink(nullptr), nullptr);

    // equalToOne is no element: it cannot be unlinked.
    EXPECT_FALSE(list.removeEqualInstance(equalToOne));
    EXPECT_TRUE(list.removeEqualInstance(links[1]));
    // remove, unlike removeEqualInstance, accepts any equal object, so a fresh link with id 2
    // takes out links[2].
    EXPECT_TRUE(list.remove(owned(new TestLink(2))));
    EXPECT_EQ(idsOf(list), (Ids{0}));

    std::unique_ptr<CmIterator> iterator(list.newIterator());
    EXPECT_TRUE(list.removeCurrent(iterator.get()));
    EXPECT_TRUE(list.isEmpty());
}

TEST(CmILinkedList, IteratorWalksBothWays)
{
    auto links = makeLinks(3);
    CmILinkedList list;
    for (const auto& link : links)
        list.add(link);
    std::unique_ptr<CmIterator> iterator(list.newIterator());
    Ids forwards;
    // next and previous return the link they leave, so both loops collect all three ids and stop
    // at the end.
    while (!iterator->atEnd())
        forwards.push_back(static_cast<TestLink*>(iterator->next())->id);
    Ids backwards;
    for (iterator->last(); !iterator->atEnd();)
        backwards.push_back(static_cast<TestLink*>(iterator->previous())->id);
    EXPECT_EQ(forwards, (Ids{0, 1, 2}));
    EXPECT_EQ(backwards, (Ids{2, 1, 0}));
}

TEST(CmILinkedList, SharedLinksAreRetainedAndReleased)
{
    auto links = makeLinks(3);
    {
        CmILinkedList list;
        list.setOwnership(CmContainer::kShared);
        for (const auto& link : links)
            list.add(link);
        EXPECT_EQ(links[0]->getRefCount(), 2);
        EXPECT_TRUE(list.replaceAt(1, links[1])); // the same link again
        // Putting a link in its own place must leave the count at 2: the reference gained and the
        // one lost cancel out.
        EXPECT_EQ(links[1]->getRefCount(), 2);
        list.removeAt(0);
        EXPECT_EQ(links[0]->getRefCount(), 1);
        CmILink* taken = list.removeFirst();
        // removeAt drops the list's reference, but removeFirst hands it to the caller, who has to
        // release it.
        EXPECT_EQ(taken->getRefCount(), 2);
        taken->release();
    }
    // Link 2 was still in the list, whose destruction at the end of the block released it.
    for (const auto& link : links)
        EXPECT_EQ(link->getRefCount(), 1);
}

TEST(CmILinkedList, CopiesOwnClonesAndLeaveTheSourceChainAlone)
{
    for (int16 flag : {CmContainer::kNotOwned, CmContainer::kShared, CmContainer::kOwned})
    {
        SCOPED_TRACE(flag);
        auto links = makeLinks(3);
        auto source = owned(new CmILinkedList);
        source->setOwnership(flag);
        for (const auto& link : links)
        {
            // An owning list takes over a reference without adding one, so the vector's reference
            // needs a second beside it.
            if (flag == CmContainer::kOwned) link->addRef();
            source->add(link);
        }
        auto copy = owned(source->clone());
        CmILinkedList assigned;
        assigned = *source;
        CmILinkedList constructed(*source);
        for (CmILinkedList* other : {copy.get(), &assigned, &constructed})
        {
            // Copies hold clones made for them, so they own their links whatever the source's
            // setting is.
            EXPECT_EQ(other->getOwnership(), CmContainer::kOwned);
            EXPECT_EQ(idsOf(*other), (Ids{0, 1, 2}));
            for (int32 i = 0; i < 3; ++i)
                EXPECT_NE(other->linkAt(i), links[i].get());
        }
        EXPECT_EQ(idsOf(*source), (Ids{0, 1, 2}));
        // Cloning and appending must not cut or redirect the source's next pointers.
        EXPECT_EQ(source->getTail()->getNext(), nullptr);
        copy = nullptr;
        source = nullptr;
        // Counts of 1 show that the source gave back just what it held and that no copy released a
        // link of the source.
        for (const auto& link : links)
            EXPECT_EQ(link->getRefCount(), 1);
    }
}

} // namespace
} // namespace Quelmarsh
