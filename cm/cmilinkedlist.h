#pragma once

#include "cm/cmcontainer.h"

namespace Quelmarsh
{

class CmILinkedList;

// An object that carries its own next pointer, so that a CmILinkedList chains it
// without a node. It is in at most one list at a time; out of a list its next is null.
class CmILink : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmILink, CmObject)

    CmILink() = default;

    // A new link whose next is this one's; putting it in a list resets that.
    CmILink* clone() const override { return new CmILink(*this); }

    CmILink* getNext() const { return next; }

protected:
    CmILink(const CmILink& other) = default;

private:
    friend class CmILinkedList;

    CmILink* next = nullptr;
};

// An intrusive singly linked list of CmILink elements: no allocation per element.
// Appending, prepending and taking the head are constant time; whatever needs a
// predecessor walks from the head. Every insertion refuses null and retains the link
// under the flag; links given as positions must be elements of this list.
//
// A copy (copy construction, assignment, clone, copyFrom) holds clones of the
// other's links and owns them (flag 1) whatever the other's flag: one link object
// can only ever be in one chain.
class CmILinkedList : public CmContainer
{
public:
    QM_DECLARE_CM_CLASS(CmILinkedList, CmContainer)

    CmILinkedList() = default;
    CmILinkedList(const CmILinkedList& other);
    explicit CmILinkedList(const CmContainer& other);
    ~CmILinkedList() override;
    CmILinkedList& operator=(const CmILinkedList& other);

    CmILinkedList* clone() const override { return new CmILinkedList(*this); }
    // False for anything but a link.
    bool add(CmObject* element) override { return addLast(asLink(element)); }
    // Unlinks the first link equal to the key.
    bool remove(CmObject* key) override { return unlink(findEqualLink(key)); }
    bool removeCurrent(CmIterator* iterator) override;
    bool removeAt(int32 index) override { return unlink(linkAt(index)); }
    void removeAll() override;
    CmObject* at(int32 index) const override { return linkAt(index); }
    CmObject* findEqual(const CmObject* key) const override { return findEqualLink(key); }
    bool containsEqual(const CmObject* key) const override { return containsEqualLink(key); }
    int32 countEqual(const CmObject* key) const override { return countEqualLinks(key); }
    CmIterator* newIterator() const override;
    void copyFrom(const CmContainer& other) override;

    bool addLast(CmILink* link);
    bool addFirst(CmILink* link);
    // Before the link at the index, 0 <= index < count; the tail stays.
    bool insertAt(int32 index, CmILink* link);
    bool insertBefore(CmILink* position, CmILink* link);
    bool insertAfter(CmILink* position, CmILink* link);
    bool insertBeforeCurrent(const CmIterator* iterator, CmILink* link);
    bool insertAfterCurrent(const CmIterator* iterator, CmILink* link);
    // 1 <= index < count: the head cannot be replaced. The old link is released.
    bool replaceAt(int32 index, CmILink* link);
    // Detach the head or tail and hand the list's reference to the caller; null when empty.
    CmILink* removeFirst();
    CmILink* removeLast();
    // Takes the very link out and releases it under the flag.
    bool unlink(CmILink* link);
    // Unlinks the given link itself when some element is equal to it.
    bool removeEqualInstance(CmILink* link);
    CmILink* findEqualLink(const CmObject* key) const;
    bool containsEqualLink(const CmObject* key) const { return findEqualLink(key) != nullptr; }
    int32 countEqualLinks(const CmObject* key) const;
    int32 indexOfEqual(const CmObject* key) const;
    int32 indexOfCurrent(const CmIterator* iterator) const;

    CmILink* linkAt(int32 index) const;
    CmILink* getHead() const { return head; }
    CmILink* getTail() const { return tail; }

private:
    static CmILink* asLink(CmObject* element);
    // The link before the position, null for the head; false when the position is absent.
    bool findPredecessor(const CmILink* position, CmILink*& predecessor) const;
    void linkAfter(CmILink* predecessor, CmILink* link);

    CmILink* head = nullptr;
    CmILink* tail = nullptr;
};

// Holds a link: once that link is unlinked, position the iterator again before use.
class CmILinkedListIterator : public CmIterator
{
public:
    explicit CmILinkedListIterator(const CmILinkedList& list) : list(list), link(list.getHead()) {}

    bool atEnd() const override { return link == nullptr; }
    CmObject* next() override;
    // From the head the iterator comes to the end.
    CmObject* previous() override;
    CmObject* current() const override { return link; }
    void first() override { link = list.getHead(); }
    void last() override { link = list.getTail(); }

private:
    const CmILinkedList& list;
    CmILink* link;
};

} // namespace Quelmarsh
