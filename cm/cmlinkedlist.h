#pragma once

#include "cm/cmcontainer.h"

namespace Quelmarsh
{

// A singly linked list with head and tail; the size field is the element count.
// Appending, prepending and taking the head are constant time; whatever needs a
// predecessor walks from the head. Removal by remove is by identity.
class CmLinkedList : public CmContainer
{
public:
    QM_DECLARE_CM_CLASS(CmLinkedList, CmContainer)

    struct Node
    {
        Node* next;
        CmObject* element;
    };

    CmLinkedList() = default;
    CmLinkedList(const CmLinkedList& other);
    explicit CmLinkedList(const CmContainer& other);
    ~CmLinkedList() override;
    // Empties this list, then copies the other's elements under its flag.
    CmLinkedList& operator=(const CmLinkedList& other);

    CmLinkedList* clone() const override;
    bool add(CmObject* element) override { return addLast(element); }
    bool remove(CmObject* element) override { return unlink(element); }
    bool removeCurrent(CmIterator* iterator) override;
    bool removeAt(int32 index) override { return unlink(at(index)); }
    void removeAll() override;
    CmObject* at(int32 index) const override;
    CmObject* findEqual(const CmObject* key) const override;
    bool containsEqual(const CmObject* key) const override { return findEqual(key) != nullptr; }
    bool containsInstance(const CmObject* object) const override { return indexOfInstance(object) >= 0; }
    int32 countEqual(const CmObject* key) const override;
    CmIterator* newIterator() const override;

    bool addLast(CmObject* element);
    bool addFirst(CmObject* element);
    // Index 0..count; count appends. Otherwise the element goes before the first node
    // holding the object that stands at the index.
    bool insertAt(int32 index, CmObject* element);
    bool insertBefore(const CmObject* object, CmObject* element);
    bool insertAfter(const CmObject* object, CmObject* element);
    bool insertBeforeCurrent(const CmIterator* iterator, CmObject* element);
    bool insertAfterCurrent(const CmIterator* iterator, CmObject* element);
    // Behind its equals at the tail, in front of its equals at the head, else before
    // the first greater element.
    bool addSorted(CmObject* element);
    bool replaceAt(int32 index, CmObject* element);
    // Detach the head or tail and hand its reference to the caller; null when empty.
    CmObject* removeFirst();
    CmObject* removeLast();
    // Removes the first node holding the very object and releases it under the flag.
    bool unlink(const CmObject* element);
    int32 indexOfEqual(const CmObject* key) const;
    int32 indexOfInstance(const CmObject* object) const;
    int32 indexOfCurrent(const CmIterator* iterator) const;
    // Appends the other's elements themselves.
    bool appendAll(const CmContainer& other);

    const Node* getHead() const { return head; }
    const Node* getTail() const { return tail; }

protected:
    CmObject* peekHead() const { return head ? head->element : nullptr; }

private:
    // Links a new node behind the given one, or at the head for null.
    void linkAfter(Node* predecessor, CmObject* element);
    // Detaches the node behind the given one, or the head for null; answers its element.
    CmObject* detachAfter(Node* predecessor);
    // The node before the first node holding the object (null for the head); false when absent.
    bool findPredecessor(const CmObject* object, Node*& predecessor) const;

    Node* head = nullptr;
    Node* tail = nullptr;
};

class CmLinkedListIterator : public CmIterator
{
public:
    explicit CmLinkedListIterator(const CmLinkedList& list) : list(list), node(list.getHead()) {}

    bool atEnd() const override { return node == nullptr; }
    CmObject* next() override;
    // From the head the iterator comes to the end.
    CmObject* previous() override;
    CmObject* current() const override { return node ? node->element : nullptr; }
    void first() override { node = list.getHead(); }
    void last() override;

private:
    const CmLinkedList& list;
    const CmLinkedList::Node* node;
};

} // namespace Quelmarsh
