/*
 * Tests a linked list with separate nodes, and the queue and stack that share its header group.
 * Values carry a key, so most checks compare the keys in iteration order; where equal values must
 * be told apart, the checks compare pointers or indexes. Much of the care goes to the tail, which
 * has to follow each removal and insertion at the end, and to who holds a reference once an
 * element is taken out or replaced.
 */
#include "cm/cmlinkedlist.h"
#include "cm/cmqueue.h"
#include "cm/cmstack.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using CmTest::keysOf;
using CmTest::makeValue;
using CmTest::makeValues;
using Keys = std::vector<int32>;

TEST(CmQueueAndStack, GiveBackInTheirOrderAndNullWhenEmpty)
{
    auto values = makeValues(3);
    auto queue = owned(new CmQueue);
    auto stack = owned(new CmStack);
    EXPECT_EQ(queue->dequeue(), nullptr);
    EXPECT_EQ(queue->peek(), nullptr);
    EXPECT_EQ(stack->pop(), nullptr);
    EXPECT_EQ(stack->top(), nullptr);
    // The failed calls on the empty containers must not have changed the counts.
    EXPECT_EQ(queue->getCount(), 0);
    EXPECT_EQ(stack->getCount(), 0);

    for (const auto& value : values)
    {
        queue->enqueue(value);
        stack->push(value);
    }
    // peek and top leave the element in place, since the first dequeue and pop below return the
    // same ones.
    EXPECT_EQ(queue->peek(), values[0].get());
    EXPECT_EQ(stack->top(), values[2].get());
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(queue->dequeue(), values[i].get());
        EXPECT_EQ(stack->pop(), values[2 - i].get());
    }
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_TRUE(stack->isEmpty());

    for (const auto& value : values)
        stack->push(value);
    // popBottom takes the value pushed first. The remaining keys read 2, 1, so iteration runs from
    // the top down.
    EXPECT_EQ(stack->popBottom(), values[0].get());
    EXPECT_EQ(keysOf(*stack), (Keys{2, 1}));
}

TEST(CmQueueAndStack, TakingOutHandsTheReferenceOver)
{
    auto queue = owned(new CmQueue);
    // An owning queue takes over the single reference of fresh. dequeue passes it on, so the count
    // stays 1 and the test must release the object.
    queue->setOwnership(CmContainer::kOwned);
    CmObject* fresh = new CmTest::Value(1);
    queue->enqueue(fresh);
    CmObject* taken = queue->dequeue();
    EXPECT_EQ(taken, fresh);
    EXPECT_EQ(taken->getRefCount(), 1);
    taken->release();

    auto stack = owned(new CmStack);
    stack->setOwnership(CmContainer::kShared);
    auto value = makeValue(2);
    stack->push(value);
    EXPECT_EQ(value->getRefCount(), 2);
    // pop does not drop the stack's shared reference but hands it to the caller; releasing it
    // brings the count from 2 to 1.
    stack->pop()->release();
    EXPECT_EQ(value->getRefCount(), 1);

    auto clone = owned(queue->clone());
    // The clone must be a queue and not just a list.
    EXPECT_STREQ(clone->isA(), "CmQueue");
}

TEST(CmLinkedList, RemovingTheTailMovesItToTheMiddle)
{
    auto values = makeValues(4);
    auto list = owned(new CmLinkedList);
    for (int32 i = 0; i < 3; ++i)
        list->add(values[i]);
    EXPECT_TRUE(list->remove(values[2]));
    // If the tail still named the removed node, the next add would hang value 3 behind it and the
    // walk from the head would miss it.
    EXPECT_EQ(list->getTail()->element, values[1].get());
    EXPECT_TRUE(list->add(values[3]));
    EXPECT_EQ(keysOf(*list), (Keys{0, 1, 3}));
    EXPECT_EQ(list->removeLast(), values[3].get());
    EXPECT_EQ(list->removeLast(), values[1].get());
    EXPECT_EQ(list->removeLast(), values[0].get());
    EXPECT_EQ(list->getHead(), nullptr);
    EXPECT_EQ(list->getTail(), nullptr);
    EXPECT_FALSE(list->remove(values[0]));
    EXPECT_FALSE(list->remove(nullptr));
}

TEST(CmLinkedList, IteratorPreviousFromTheHeadEnds)
{
    auto values = makeValues(3);
    auto list = owned(new CmLinkedList);
    for (const auto& value : values)
        list->add(value);
    std::unique_ptr<CmIterator> iterator(list->newIterator());
    // previous returns the current element before it steps back, so at the head it still gives
    // value 0 and then ends.
    EXPECT_EQ(iterator->previous(), values[0].get());
    EXPECT_TRUE(iterator->atEnd());
    EXPECT_EQ(iterator->next(), nullptr);

    iterator->last();
    EXPECT_EQ(iterator->previous(), values[2].get());
    EXPECT_EQ(iterator->previous(), values[1].get());
    EXPECT_EQ(iterator->current(), values[0].get());
    // Skipping counts from the current element: two steps from value 0 reach value 2.
    EXPECT_EQ(iterator->skipForward(2), values[2].get());
}

TEST(CmLinkedList, InsertionsByIndexObjectAndIterator)
{
    auto values = makeValues(7);
    auto list = owned(new CmLinkedList);
    // Going by key, the list grows from 2 to 2 4, 2 3 4, 0 2 3 4, 0 1 2 3 4 and 0 1 2 3 4 6. An
    // index equal to the count appends, so index 3 is refused while there are two elements.
    EXPECT_TRUE(list->insertAt(0, values[2]));
    EXPECT_TRUE(list->insertAt(1, values[4]));
    EXPECT_FALSE(list->insertAt(3, values[5]));
    EXPECT_FALSE(list->insertAt(-1, values[5]));
    EXPECT_TRUE(list->insertAt(1, values[3]));
    EXPECT_TRUE(list->insertAt(0, values[0]));
    EXPECT_TRUE(list->insertBefore(values[2], values[1]));
    EXPECT_TRUE(list->insertAfter(values[4], values[6]));
    EXPECT_EQ(list->getTail()->element, values[6].get());
    // The reference value is not in the list, so there is no place to insert before.
    EXPECT_FALSE(list->insertBefore(makeValue(9), values[5]));
    EXPECT_FALSE(list->insertAfter(values[4], nullptr));
    EXPECT_EQ(keysOf(*list), (Keys{0, 1, 2, 3, 4, 6}));

    std::unique_ptr<CmIterator> iterator(list->newIterator());
    // Five steps lead to key 6. Inserting before it leaves the iterator on key 6, whose index goes
    // from 5 to 6.
    iterator->skipForward(5);
    EXPECT_TRUE(list->insertBeforeCurrent(iterator.get(), values[5]));
    EXPECT_EQ(list->indexOfCurrent(iterator.get()), 6);
    EXPECT_EQ(keysOf(*list), (Keys{0, 1, 2, 3, 4, 5, 6}));
    iterator->next();
    // The iterator has walked past the last element and has no current one, so nothing is
    // inserted.
    EXPECT_FALSE(list->insertAfterCurrent(iterator.get(), values[5]));
    EXPECT_EQ(list->getCount(), 7);
}

TEST(CmLinkedList, AddSortedMatchesTheArraysRuleAtBothEnds)
{
    auto a = makeValue(1, 0);
    auto c = makeValue(3, 0);
    auto list = owned(new CmLinkedList);
    list->add(a);
    list->add(c);
    auto equalToA = makeValue(1, 1);
    auto equalToC = makeValue(3, 1);
    auto between = makeValue(2);
    // A value equal to the head goes in front of it and a value equal to the tail goes behind it.
    // The result is compared by pointer, because the keys 1 1 2 3 3 would look the same in either
    // order.
    list->addSorted(equalToA);
    list->addSorted(equalToC);
    list->addSorted(between);
    EXPECT_EQ(CmTest::elementsOf(*list),
              (std::vector<CmObject*>{equalToA.get(), a.get(), between.get(), c.get(), equalToC.get()}));
    EXPECT_FALSE(list->addSorted(nullptr));
}

TEST(CmLinkedList, ReplaceAtMovesTheCountsUnderSharedOwnership)
{
    auto values = makeValues(2);
    auto list = owned(new CmLinkedList);
    list->setOwnership(CmContainer::kShared);
    list->add(values[0]);
    auto fresh = makeValue(5);
    // The list takes a reference to the new element and gives up the one to the old.
    EXPECT_TRUE(list->replaceAt(0, fresh));
    EXPECT_EQ(fresh->getRefCount(), 2);
    EXPECT_EQ(values[0]->getRefCount(), 1);
    EXPECT_FALSE(list->replaceAt(1, values[1]));
    // A null replacement is refused and the element at index 0 stays.
    EXPECT_FALSE(list->replaceAt(0, nullptr));
    EXPECT_EQ(list->at(0), fresh.get());
}

TEST(CmLinkedList, LookupsAndAssignment)
{
    auto values = makeValues(3);
    auto twin = makeValue(1);
    auto list = owned(new CmLinkedList);
    for (const auto& value : values)
        list->add(value);
    // twin equals values[1] but stands at index 3: lookups by equality stop at index 1, lookups by
    // instance go on to 3.
    list->add(twin);
    EXPECT_EQ(list->findEqual(twin), values[1].get());
    EXPECT_EQ(list->countEqual(twin), 2);
    EXPECT_EQ(list->indexOfEqual(twin), 1);
    EXPECT_EQ(list->indexOfInstance(twin), 3);
    EXPECT_EQ(list->indexOf(values[2]), 2);
    EXPECT_TRUE(list->containsInstance(twin));
    EXPECT_EQ(list->at(4), nullptr);
    // Removing by position takes twin and leaves its equal at index 1. After that index 3 equals
    // the count and is refused.
    EXPECT_TRUE(list->removeAt(3));
    EXPECT_FALSE(list->removeAt(3));

    auto copy = owned(new CmLinkedList);
    // The element put in first must be gone after the assignment, which replaces the contents;
    // appendAll adds to them, giving 3 + 3 = 6.
    copy->add(twin);
    *copy = *list;
    EXPECT_EQ(keysOf(*copy), (Keys{0, 1, 2}));
    EXPECT_TRUE(copy->appendAll(*list));
    EXPECT_EQ(copy->getCount(), 6);
    copy->removeAll();
    EXPECT_EQ(copy->getHead(), nullptr);
    EXPECT_EQ(copy->getCount(), 0);
}

} // namespace
} // namespace Quelmarsh
