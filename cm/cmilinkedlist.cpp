/*
 * Chains objects through the next pointer they carry themselves, keeping head, tail and size in
 * step. Insertions end in linkAfter, which sets the pointers, counts and retains; replaceAt alone
 * swaps a link in by itself. Methods that need a predecessor walk from the head to get it.
 * removeFirst and removeLast hand the link over unreleased, while unlink, which the other single
 * removals go through, releases it. A link leaves with a null next, ready for another chain.
 */
#include "cm/cmilinkedlist.h"

#include <memory>

namespace Quelmarsh
{

MetaClass CmILink::metaClassRecord("CmILink", &createCmObject<CmILink>, nullptr, &CmObject::metaClassRecord);
MetaClass CmILinkedList::metaClassRecord("CmILinkedList", &createCmObject<CmILinkedList>, nullptr,
                                         &CmContainer::metaClassRecord);

// The base is built afresh instead of copied: linkAfter counts every clone, and would count on top
// of a copied size.
CmILinkedList::CmILinkedList(const CmILinkedList& other) : CmContainer()
{
    copyFrom(other);
}

CmILinkedList::CmILinkedList(const CmContainer& other)
{
    copyFrom(other);
}

CmILinkedList::~CmILinkedList()
{
    removeAll();
}

CmILinkedList& CmILinkedList::operator=(const CmILinkedList& other)
{
    if (&other == this) return *this;
    // Must come before copyFrom, which appends and also changes the ownership flag; the old links
    // have to be released under the flag this list had until now.
    removeAll();
    copyFrom(other);
    return *this;
}

// Elements of the other container that are not links are passed over. CmILink's clone carries the
// original's next pointer, which addLast clears before chaining the copy.
void CmILinkedList::copyFrom(const CmContainer& other)
{
    // The other's links stay in its chain; ours are clones we own.
    ownership = kOwned;
    std::unique_ptr<CmIterator> iterator(other.newIterator());
    while (iterator && !iterator->atEnd())
        if (CmILink* link = asLink(iterator->next()))
            if (CmILink* copy = static_cast<CmILink*>(link->clone())) addLast(copy);
}

CmILink* CmILinkedList::asLink(CmObject* element)
{
    return element && element->isTypeOf("CmILink", true) ? static_cast<CmILink*>(element) : nullptr;
}

// The bool is needed because a null predecessor is a valid answer. When the position is absent,
// predecessor is left untouched.
bool CmILinkedList::findPredecessor(const CmILink* position, CmILink*& predecessor) const
{
    CmILink* before = nullptr;
    for (CmILink* link = head; link; before = link, link = link->next)
        if (link == position)
        {
            predecessor = before;
            return true;
        }
    return false;
}

// slot is the pointer that will lead to the link, so front, middle and end share one path. Putting
// C after B in the chain A, B finds a null slot, so C gets a null next and becomes the tail. In an
// empty list a null predecessor makes the link both head and tail.
void CmILinkedList::linkAfter(CmILink* predecessor, CmILink* link)
{
    CmILink*& slot = predecessor ? predecessor->next : head;
    link->next = slot;
    slot = link;
    if (!link->next) tail = link;
    ++size;
    retainElement(link);
}

bool CmILinkedList::addLast(CmILink* link)
{
    if (!link) return false;
    // A link may come with a next pointer of an earlier chain.
    link->next = nullptr;
    linkAfter(tail, link);
    return true;
}

bool CmILinkedList::addFirst(CmILink* link)
{
    if (!link) return false;
    linkAfter(nullptr, link);
    return true;
}

bool CmILinkedList::insertAt(int32 index, CmILink* link)
{
    if (!link || index < 0 || index >= size) return false;
    linkAfter(index == 0 ? nullptr : linkAt(index - 1), link);
    return true;
}

bool CmILinkedList::insertBefore(CmILink* position, CmILink* link)
{
    CmILink* predecessor = nullptr;
    if (!position || !link || !findPredecessor(position, predecessor)) return false;
    linkAfter(predecessor, link);
    return true;
}

// Does not look the position up, unlike insertBefore, and so takes constant time; that the
// position belongs to this list is up to the caller.
bool CmILinkedList::insertAfter(CmILink* position, CmILink* link)
{
    if (!position || !link || !head) return false;
    linkAfter(position, link);
    return true;
}

// An iterator at its end gives a null position, which insertBefore refuses.
bool CmILinkedList::insertBeforeCurrent(const CmIterator* iterator, CmILink* link)
{
    return iterator && insertBefore(asLink(iterator->current()), link);
}

bool CmILinkedList::insertAfterCurrent(const CmIterator* iterator, CmILink* link)
{
    return iterator && insertAfter(asLink(iterator->current()), link);
}

bool CmILinkedList::replaceAt(int32 index, CmILink* link)
{
    if (!link || index < 1 || index >= size) return false;
    CmILink* predecessor = linkAt(index - 1);
    CmILink* old = predecessor->next;
    // Going on with the same link would clear its next below and cut off everything behind it.
    if (link == old) return true;
    link->next = old->next;
    predecessor->next = link;
    if (old == tail) tail = link;
    old->next = nullptr;
    retainElement(link);
    releaseElement(old);
    return true;
}

CmILink* CmILinkedList::removeFirst()
{
    CmILink* link = head;
    if (!link) return nullptr;
    head = link->next;
    if (!head) tail = nullptr;
    link->next = nullptr;
    --size;
    return link;
}

CmILink* CmILinkedList::removeLast()
{
    CmILink* link = tail;
    CmILink* predecessor = nullptr;
    if (!link || !findPredecessor(link, predecessor)) return nullptr;
    // A sole link is the head too, and removeFirst clears both ends.
    if (!predecessor) return removeFirst();
    predecessor->next = nullptr;
    tail = predecessor;
    --size;
    return link;
}

bool CmILinkedList::unlink(CmILink* link)
{
    CmILink* predecessor = nullptr;
    if (!link || !head || !findPredecessor(link, predecessor)) return false;
    (predecessor ? predecessor->next : head) = link->next;
    if (link == tail) tail = predecessor;
    link->next = nullptr;
    --size;
    // Comes last, with the chain and size already right, because the release may end the link's
    // life.
    releaseElement(link);
    return true;
}

bool CmILinkedList::removeCurrent(CmIterator* iterator)
{
    return iterator && unlink(asLink(iterator->current()));
}

bool CmILinkedList::removeEqualInstance(CmILink* link)
{
    return containsEqualLink(link) && unlink(link);
}

void CmILinkedList::removeAll()
{
    // The list is empty before the first release, should a release come back to it.
    CmILink* link = head;
    head = tail = nullptr;
    size = 0;
    while (link)
    {
        // Read before the release, after which the link may no longer exist.
        CmILink* next = link->next;
        link->next = nullptr;
        releaseElement(link);
        link = next;
    }
}

CmILink* CmILinkedList::linkAt(int32 index) const
{
    if (index < 0 || index >= size) return nullptr;
    CmILink* link = head;
    for (int32 i = 0; i < index; ++i)
        link = link->next;
    return link;
}

CmILink* CmILinkedList::findEqualLink(const CmObject* key) const
{
    if (!key) return nullptr;
    for (CmILink* link = head; link; link = link->next)
        if (link->isEqual(key)) return link;
    return nullptr;
}

int32 CmILinkedList::countEqualLinks(const CmObject* key) const
{
    int32 count = 0;
    if (!key) return count;
    for (CmILink* link = head; link; link = link->next)
        if (link->isEqual(key)) ++count;
    return count;
}

int32 CmILinkedList::indexOfEqual(const CmObject* key) const
{
    if (!key) return -1;
    int32 index = 0;
    for (CmILink* link = head; link; link = link->next, ++index)
        if (link->isEqual(key)) return index;
    return -1;
}

// Compares addresses, not isEqual; an iterator at its end has no current element and gives -1.
int32 CmILinkedList::indexOfCurrent(const CmIterator* iterator) const
{
    const CmObject* current = iterator ? iterator->current() : nullptr;
    int32 index = 0;
    for (CmILink* link = head; link && current; link = link->next, ++index)
        if (link == current) return index;
    return -1;
}

CmIterator* CmILinkedList::newIterator() const
{
    return new CmILinkedListIterator(*this);
}

CmObject* CmILinkedListIterator::next()
{
    CmILink* element = link;
    if (link) link = link->getNext();
    return element;
}

// Without back pointers each step walks from the head, so going backwards over the whole list
// takes quadratic time.
CmObject* CmILinkedListIterator::previous()
{
    CmILink* element = link;
    if (!link) return nullptr;
    CmILink* before = nullptr;
    for (CmILink* walk = list.getHead(); walk && walk != link; walk = walk->getNext())
        before = walk;
    link = before;
    return element;
}

} // namespace Quelmarsh
