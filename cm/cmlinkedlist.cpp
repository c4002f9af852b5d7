/*
 * Keeps elements in separately allocated nodes, so one object can sit in several lists. linkAfter
 * makes the nodes and detachAfter takes single ones out, and both keep head, tail and size
 * consistent; removeAll dismantles the whole chain itself. linkAfter retains the element, but
 * detachAfter leaves the release to its caller: removeFirst and removeLast pass the element on
 * unreleased, while unlink releases it. Nodes point only forwards, so finding a predecessor means
 * a walk from the head.
 */
#include "cm/cmlinkedlist.h"

#include <memory>

namespace Quelmarsh
{

MetaClass CmLinkedList::metaClassRecord("CmLinkedList", &createCmObject<CmLinkedList>, nullptr,
                                        &CmContainer::metaClassRecord);

CmLinkedList::CmLinkedList(const CmLinkedList& other) : CmContainer()
{
    copyFrom(other);
}

CmLinkedList::CmLinkedList(const CmContainer& other)
{
    copyFrom(other);
}

CmLinkedList::~CmLinkedList()
{
    removeAll();
}

CmLinkedList& CmLinkedList::operator=(const CmLinkedList& other)
{
    if (&other == this) return *this;
    removeAll();
    copyFrom(other);
    return *this;
}

CmLinkedList* CmLinkedList::clone() const
{
    return new CmLinkedList(*this);
}

// The reference named link is the pointer to change, either the predecessor's next or head. The
// new node takes over its old target before it is redirected, so the rest of the chain stays
// attached. A node without a successor becomes the tail, which also covers the first element of an
// empty list.
void CmLinkedList::linkAfter(Node* predecessor, CmObject* element)
{
    Node*& link = predecessor ? predecessor->next : head;
    Node* node = new Node{link, element};
    link = node;
    if (!node->next) tail = node;
    ++size;
    retainElement(element);
}

// There must be a node behind the predecessor, or a head when the predecessor is null; the callers
// check this. In the chain A, B, detaching after A returns B's element and makes A the tail.
// Detaching a sole node leaves head and tail null.
CmObject* CmLinkedList::detachAfter(Node* predecessor)
{
    Node*& link = predecessor ? predecessor->next : head;
    Node* node = link;
    link = node->next;
    if (node == tail) tail = predecessor;
    CmObject* element = node->element;
    delete node;
    --size;
    return element;
}

// Matches by address and stops at the first node holding the object. A null predecessor with a
// true answer means that node is the head.
bool CmLinkedList::findPredecessor(const CmObject* object, Node*& predecessor) const
{
    Node* before = nullptr;
    for (Node* node = head; node; before = node, node = node->next)
        if (node->element == object)
        {
            predecessor = before;
            return true;
        }
    return false;
}

bool CmLinkedList::addLast(CmObject* element)
{
    if (!element) return false;
    // In an empty list tail is null, which linkAfter takes as the front.
    linkAfter(tail, element);
    return true;
}

bool CmLinkedList::addFirst(CmObject* element)
{
    if (!element) return false;
    linkAfter(nullptr, element);
    return true;
}

bool CmLinkedList::insertAt(int32 index, CmObject* element)
{
    if (!element || index < 0 || index > size) return false;
    // No element stands at index size to insert before, so this case appends; index 0 of an empty
    // list comes here too.
    if (index == size) return addLast(element);
    if (index == 0) return addFirst(element);
    return insertBefore(at(index), element);
}

bool CmLinkedList::insertBefore(const CmObject* object, CmObject* element)
{
    Node* predecessor = nullptr;
    if (!object || !element || !findPredecessor(object, predecessor)) return false;
    linkAfter(predecessor, element);
    return true;
}

bool CmLinkedList::insertAfter(const CmObject* object, CmObject* element)
{
    Node* predecessor = nullptr;
    if (!object || !element || !findPredecessor(object, predecessor)) return false;
    // Steps from the predecessor to the node that holds the object, which is the head when there
    // is no predecessor.
    linkAfter(predecessor ? predecessor->next : head, element);
    return true;
}

bool CmLinkedList::insertBeforeCurrent(const CmIterator* iterator, CmObject* element)
{
    return iterator && insertBefore(iterator->current(), element);
}

bool CmLinkedList::insertAfterCurrent(const CmIterator* iterator, CmObject* element)
{
    return iterator && insertAfter(iterator->current(), element);
}

// Expects the list to be in ascending order by compare. Adding 4 to 1, 4, 4, 9 matches neither
// end, walks past both 4s and links in before the 9. An element equal to the head but below the
// tail goes to the front.
bool CmLinkedList::addSorted(CmObject* element)
{
    if (!element) return false;
    // Testing the tail first lets elements that arrive in order be added without a walk.
    if (!head || element->compare(tail->element) >= 0) return addLast(element);
    if (element->compare(head->element) <= 0) return addFirst(element);
    Node* before = head;
    while (before->next && element->compare(before->next->element) >= 0)
        before = before->next;
    linkAfter(before, element);
    return true;
}

bool CmLinkedList::replaceAt(int32 index, CmObject* element)
{
    if (!element || index < 0 || index >= size) return false;
    Node* node = head;
    for (int32 i = 0; i < index; ++i)
        node = node->next;
    releaseElement(node->element);
    node->element = element;
    retainElement(element);
    return true;
}

CmObject* CmLinkedList::removeFirst()
{
    return head ? detachAfter(nullptr) : nullptr;
}

// With a single node the loop does not run, predecessor stays null and detachAfter empties the
// list.
CmObject* CmLinkedList::removeLast()
{
    if (!head) return nullptr;
    Node* predecessor = nullptr;
    for (Node* node = head; node->next; node = node->next)
        predecessor = node;
    return detachAfter(predecessor);
}

bool CmLinkedList::unlink(const CmObject* element)
{
    Node* predecessor = nullptr;
    if (!element || !head || !findPredecessor(element, predecessor)) return false;
    // The node is gone and the size is right before the release, which may destroy the element.
    releaseElement(detachAfter(predecessor));
    return true;
}

bool CmLinkedList::removeCurrent(CmIterator* iterator)
{
    return iterator && unlink(iterator->current());
}

void CmLinkedList::removeAll()
{
    // The list is empty before the first release, should a release come back to it.
    Node* node = head;
    head = tail = nullptr;
    size = 0;
    while (node)
    {
        Node* next = node->next;
        // Saved here because the node is deleted before its element is released.
        CmObject* element = node->element;
        delete node;
        releaseElement(element);
        node = next;
    }
}

CmObject* CmLinkedList::at(int32 index) const
{
    if (index < 0 || index >= size) return nullptr;
    Node* node = head;
    for (int32 i = 0; i < index; ++i)
        node = node->next;
    return node->element;
}

CmObject* CmLinkedList::findEqual(const CmObject* key) const
{
    if (!key) return nullptr;
    for (Node* node = head; node; node = node->next)
        if (node->element->isEqual(key)) return node->element;
    return nullptr;
}

int32 CmLinkedList::countEqual(const CmObject* key) const
{
    int32 count = 0;
    if (!key) return count;
    for (Node* node = head; node; node = node->next)
        if (node->element->isEqual(key)) ++count;
    return count;
}

CmIterator* CmLinkedList::newIterator() const
{
    return new CmLinkedListIterator(*this);
}

int32 CmLinkedList::indexOfEqual(const CmObject* key) const
{
    if (!key) return -1;
    int32 index = 0;
    for (Node* node = head; node; node = node->next, ++index)
        if (node->element->isEqual(key)) return index;
    return -1;
}

// Matches by address, where indexOfEqual asks isEqual and may stop at an earlier, merely equal
// element.
int32 CmLinkedList::indexOfInstance(const CmObject* object) const
{
    if (!object) return -1;
    int32 index = 0;
    for (Node* node = head; node; node = node->next, ++index)
        if (node->element == object) return index;
    return -1;
}

int32 CmLinkedList::indexOfCurrent(const CmIterator* iterator) const
{
    return iterator ? indexOfInstance(iterator->current()) : -1;
}

// Adds in the order of the other's iterator; the answer is true whatever add returns.
bool CmLinkedList::appendAll(const CmContainer& other)
{
    std::unique_ptr<CmIterator> iterator(other.newIterator());
    while (iterator && !iterator->atEnd())
        add(iterator->next());
    return true;
}

CmObject* CmLinkedListIterator::next()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    node = node->next;
    return element;
}

// Compares nodes and not elements, so an object held twice does not mislead the walk. From the
// head, before stays null and the iterator moves to the end.
CmObject* CmLinkedListIterator::previous()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    const CmLinkedList::Node* before = nullptr;
    for (const CmLinkedList::Node* walk = list.getHead(); walk && walk != node; walk = walk->next)
        before = walk;
    node = before;
    return element;
}

void CmLinkedListIterator::last()
{
    node = list.getTail();
}

} // namespace Quelmarsh
