/*
 * Keeps elements ascending by their compare in a B-tree, with equal ones in the order they were
 * added. Between operations a node holds fewer than order items, and an inner node has one child
 * more than items. Adding goes down to a leaf and splits full nodes on the way up; the single
 * removals meet in deleteItem, which takes an item out of a leaf and refills nodes on the way up.
 * Key searches follow one path, while instance searches may have to visit several subtrees.
 * Splits, refills and iterators climb by parent pointers, so code that moves a child must update
 * its parent.
 */
#include "cm/cmbtree.h"

#include <algorithm>
#include <memory>

namespace Quelmarsh
{

MetaClass CmBTree::metaClassRecord("CmBTree", &createCmObject<CmBTree>, nullptr,
                                   &CmContainer::metaClassRecord);

namespace
{

// Three is the least that works: a full node must leave an item on the left, send one up and put
// one on the right.
int32 validOrder(int32 order)
{
    return order < 4 ? 3 : order;
}

// Puts the item at index with its right child, moving the later items and children right.
void insertInto(CmBTree::Node* node, int32 index, CmObject* item, CmBTree::Node* rightChild)
{
    for (int32 i = node->count; i > index; --i)
    {
        // The child at index itself stays where it is, left of the new item.
        node->items[i] = node->items[i - 1];
        node->children[i + 1] = node->children[i];
    }
    node->items[index] = item;
    node->children[index + 1] = rightChild;
    if (rightChild) rightChild->parent = node;
    ++node->count;
}

// Takes out the item at index together with the child right of it.
void removeFrom(CmBTree::Node* node, int32 index)
{
    for (int32 i = index; i + 1 < node->count; ++i)
    {
        node->items[i] = node->items[i + 1];
        node->children[i + 1] = node->children[i + 2];
    }
    // The child dropped here is not deleted; the caller must have moved or freed it before.
    node->children[node->count] = nullptr;
    --node->count;
}

// Appends an item with its right child.
void append(CmBTree::Node* node, CmObject* item, CmBTree::Node* rightChild)
{
    insertInto(node, node->count, item, rightChild);
}

template <class NodePointer>
NodePointer leftmostLeaf(NodePointer node)
{
    while (!node->isLeaf())
        node = node->children[0];
    return node;
}

template <class NodePointer>
NodePointer rightmostLeaf(NodePointer node)
{
    while (!node->isLeaf())
        node = node->children[node->count];
    return node;
}

} // namespace

// A node has room for order items, though it holds that many only between an insertion and the
// split that follows. The trailing parentheses null the slots, and a leaf's child slots stay null
// from then on.
CmBTree::Node::Node(int32 order) : items(new CmObject*[order]()), children(new Node*[order + 1]()) {}

int32 CmBTree::Node::indexOfChild(const Node* child) const
{
    for (int32 i = 0; i <= count; ++i)
        if (children[i] == child) return i;
    return -1;
}

CmBTree::CmBTree(int32 order) : order(validOrder(order)) {}

CmBTree::CmBTree(const CmBTree& other) : CmContainer(), order(other.order)
{
    copyFrom(other);
}

CmBTree::CmBTree(const CmContainer& other)
{
    copyFrom(other);
}

CmBTree::~CmBTree()
{
    removeAll();
}

CmBTree& CmBTree::operator=(const CmBTree& other)
{
    if (&other == this) return *this;
    // The nodes must go before the order changes, because their arrays were sized by the old one.
    removeAll();
    order = other.order;
    copyFrom(other);
    return *this;
}

CmBTree* CmBTree::clone() const
{
    return new CmBTree(*this);
}

// Counts the items not greater than the element, which is also the index of the child to descend
// into. For 4 in 2 4 4 6, middle 2 raises low to 3, middle 3 lowers high to 3, and the result is
// 3. Going behind equals is what keeps them in the order of adding.
int32 CmBTree::positionIn(const Node* node, const CmObject* element)
{
    int32 low = 0;
    int32 high = node->count;
    while (low < high)
    {
        int32 middle = (low + high) / 2;
        if (element->compare(node->items[middle]) >= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool CmBTree::add(CmObject* element)
{
    if (!element) return false;
    insert(element);
    retainElement(element);
    return true;
}

void CmBTree::insert(CmObject* element)
{
    ++size;
    if (!root)
    {
        root = new Node(order);
        append(root, element, nullptr);
        return;
    }
    Node* node = root;
    while (!node->isLeaf())
        node = node->children[positionIn(node, element)];
    insertInto(node, positionIn(node, element), element, nullptr);
    splitIfFull(node);
}

// With order 5, the items 1 2 3 4 5 split at middle 2: the node keeps 1 2, 3 goes up and the new
// sibling gets 4 5. The parent may now be full itself, so the loop goes on from there.
void CmBTree::splitIfFull(Node* node)
{
    while (node->count == order)
    {
        const int32 middle = order / 2;
        CmObject* movedUp = node->items[middle];
        auto* sibling = new Node(order);
        // The child right of the item that moves up becomes the sibling's first. append sets only
        // right children, so this one and its parent pointer are set by hand.
        sibling->children[0] = node->children[middle + 1];
        if (sibling->children[0]) sibling->children[0]->parent = sibling;
        node->children[middle + 1] = nullptr;
        for (int32 i = middle + 1; i < order; ++i)
        {
            append(sibling, node->items[i], node->children[i + 1]);
            node->children[i + 1] = nullptr;
        }
        node->count = middle;

        Node* parent = node->parent;
        if (!parent)
        {
            // The only place where the tree grows taller. The new level lies above all leaves, so
            // they stay at equal depth.
            root = new Node(order);
            root->children[0] = node;
            node->parent = root;
            append(root, movedUp, sibling);
            return;
        }
        // Right behind the child that split: a position found by compare could lie past
        // a separator equal to the moved-up item and break the order.
        int32 childIndex = parent->indexOfChild(node);
        insertInto(parent, childIndex < 0 ? positionIn(parent, movedUp) : childIndex, movedUp, sibling);
        node = parent;
    }
}

// Scans a node for an equal item before going down. If it has none, the equals can only be below
// the child between the smaller and the greater items, so one path is enough. Among several
// equals, the one found need not be the first in order.
bool CmBTree::findOnPath(const CmObject* key, Node*& found, int32& index) const
{
    if (!key) return false;
    for (Node* node = root; node; node = node->children[positionIn(node, key)])
    {
        for (int32 i = 0; i < node->count; ++i)
            if (key->compare(node->items[i]) == 0)
            {
                found = node;
                index = i;
                return true;
            }
        if (node->isLeaf()) return false;
    }
    return false;
}

bool CmBTree::findInstance(const CmObject* object, Node*& found, int32& index) const
{
    return object && root && findInstanceBelow(root, object, found, index);
}

bool CmBTree::findInstanceBelow(Node* node, const CmObject* object, Node*& found, int32& index) const
{
    // Equal elements may spread over several subtrees; visit every one that can hold
    // one. Reaching child i means the object is not below items[i - 1].
    for (int32 i = 0;; ++i)
    {
        bool lastChild = i == node->count;
        // The last child has no item to its right, so -1 makes the loop search it and then stop.
        // An item below the object rules out the child to its left, and an item above it ends the
        // search after that child.
        int32 relation = lastChild ? -1 : object->compare(node->items[i]);
        if (relation <= 0 && !node->isLeaf() && findInstanceBelow(node->children[i], object, found, index))
            return true;
        if (lastChild || relation < 0) return false;
        if (node->items[i] == object)
        {
            found = node;
            index = i;
            return true;
        }
    }
}

// Expects a valid node and index. The element is released last, when the tree is whole again, in
// case the release leads back to the tree.
bool CmBTree::deleteItem(Node* node, int32 index)
{
    CmObject* element = node->items[index];
    if (!node->isLeaf())
    {
        // The in-order successor takes the place; it is taken out of its leaf instead.
        Node* leaf = leftmostLeaf(node->children[index + 1]);
        node->items[index] = leaf->items[0];
        node = leaf;
        index = 0;
    }
    removeFrom(node, index);
    --size;
    bool intact = rebalance(node);
    releaseItem(element);
    return intact;
}

bool CmBTree::rebalance(Node* node)
{
    // Half of the children rounded up, less one: 1 item for orders 3 and 4, 2 items for order 5.
    // The root may have fewer.
    const int32 minimum = (order + 1) / 2 - 1;
    while (node != root)
    {
        if (node->count >= minimum) return true;
        Node* parent = node->parent;
        int32 e = parent ? parent->indexOfChild(node) : -1;
        // The parent does not list the node, so the links are broken; stops and reports it, and
        // deleteItem passes the false on.
        if (e < 0) return false;

        if (e < parent->count)
        {
            Node* sibling = parent->children[e + 1];
            // Both outcomes start by bringing the separator down together with the sibling's first
            // child, so it is done before choosing between borrowing and merging.
            append(node, parent->items[e], sibling->children[0]);
            if (sibling->count > minimum)
            {
                // The sibling can spare an item: its first becomes the separator. Its second child
                // moves to the front because removeFrom drops the child right of the item.
                parent->items[e] = sibling->items[0];
                sibling->children[0] = sibling->children[1];
                removeFrom(sibling, 0);
                return true;
            }
            // The sibling is at the minimum, so the two merge. With order 5 that makes 1 item, the
            // separator and 2 more, 4 in all, which still fits below the order.
            for (int32 i = 0; i < sibling->count; ++i)
                append(node, sibling->items[i], sibling->children[i + 1]);
            delete sibling;
            removeFrom(parent, e);
        }
        else
        {
            // A last child has no right sibling, so the left one lends an item or takes in this
            // node.
            Node* sibling = parent->children[e - 1];
            if (sibling->count > minimum)
            {
                Node* movedChild = sibling->children[sibling->count];
                // The separator goes in front with the sibling's last child left of it.
                insertInto(node, 0, parent->items[e - 1], node->children[0]);
                node->children[0] = movedChild;
                if (movedChild) movedChild->parent = node;
                parent->items[e - 1] = sibling->items[sibling->count - 1];
                sibling->children[sibling->count] = nullptr;
                --sibling->count;
                return true;
            }
            append(sibling, parent->items[e - 1], node->children[0]);
            for (int32 i = 0; i < node->count; ++i)
                append(sibling, node->items[i], node->children[i + 1]);
            delete node;
            removeFrom(parent, e - 1);
        }
        // A merge took an item from the parent, which may now be short itself.
        node = parent;
    }
    // Merging used up the root's last item, so its one remaining child takes over and the tree
    // loses a level. When the last element has gone, that child is null and the tree is empty.
    if (root->count == 0)
    {
        Node* newRoot = root->children[0];
        delete root;
        root = newRoot;
        if (root) root->parent = nullptr;
    }
    return true;
}

// Removes an element that compares equal to the key, which need not be the key object itself.
bool CmBTree::remove(CmObject* key)
{
    Node* node = nullptr;
    int32 index = 0;
    return findOnPath(key, node, index) && deleteItem(node, index);
}

bool CmBTree::removeCurrent(CmIterator* iterator)
{
    Node* node = nullptr;
    int32 index = 0;
    return iterator && findInstance(iterator->current(), node, index) && deleteItem(node, index);
}

bool CmBTree::removeAt(int32 index)
{
    Node* node = nullptr;
    int32 itemIndex = 0;
    // The element at the index is looked up again by identity, because deleting needs its node.
    return findInstance(at(index), node, itemIndex) && deleteItem(node, itemIndex);
}

void CmBTree::removeAll()
{
    // The tree is empty before the first release, should a release come back to it.
    Node* old = root;
    root = nullptr;
    size = 0;
    if (old) freeNodes(old);
}

// Frees the subtrees first, then releases the node's own items; the owner deletes the node on
// leaving. Releases therefore do not come in ascending order.
void CmBTree::freeNodes(Node* node)
{
    std::unique_ptr<Node> owner(node);
    for (int32 i = 0; i <= node->count; ++i)
        if (node->children[i]) freeNodes(node->children[i]);
    for (int32 i = 0; i < node->count; ++i)
        releaseItem(node->items[i]);
}

CmObject* CmBTree::findEqual(const CmObject* key) const
{
    Node* node = nullptr;
    int32 index = 0;
    return findOnPath(key, node, index) ? node->items[index] : nullptr;
}

// Walks from the smallest element, so the cost grows with the number of elements not greater than
// the key.
int32 CmBTree::countEqual(const CmObject* key) const
{
    if (!key) return 0;
    int32 count = 0;
    CmBTreeIterator iterator(*this);
    while (!iterator.atEnd())
    {
        int32 relation = key->compare(iterator.next());
        if (relation == 0) ++count;
        // Ascending: nothing equal follows a greater element.
        if (relation < 0) break;
    }
    return count;
}

CmIterator* CmBTree::newIterator() const
{
    return new CmBTreeIterator(*this);
}

// All leaves lie at the same depth, so the leftmost path is enough to count the levels.
int32 CmBTree::height() const
{
    int32 levels = 0;
    for (const Node* node = root; node; node = node->children[0])
        ++levels;
    return levels;
}

CmBTreeIterator::CmBTreeIterator(const CmBTree& tree) : tree(tree)
{
    first();
}

// The iterator keeps a bare node and index. Adding or removing can move items or delete nodes, so
// it needs a new start after a change.
void CmBTreeIterator::first()
{
    node = tree.getRoot() ? leftmostLeaf(tree.getRoot()) : nullptr;
    index = 0;
}

void CmBTreeIterator::last()
{
    node = tree.getRoot() ? rightmostLeaf(tree.getRoot()) : nullptr;
    index = node ? node->count - 1 : 0;
}

// Returns the element at the position and then moves on. A null node marks the end, where further
// calls return null.
CmObject* CmBTreeIterator::next()
{
    if (!node) return nullptr;
    CmObject* element = node->items[index];
    if (!node->isLeaf())
    {
        // Behind an inner item comes the smallest element of the subtree to its right.
        node = leftmostLeaf(node->children[index + 1]);
        index = 0;
        return element;
    }
    if (index + 1 < node->count)
    {
        ++index;
        return element;
    }
    // Up to the first ancestor in which the subtree is not the last child.
    for (const CmBTree::Node* child = node; const CmBTree::Node* parent = child->parent; child = parent)
    {
        int32 position = parent->indexOfChild(child);
        if (position < parent->count)
        {
            node = parent;
            // The item at index p lies between children p and p + 1, so coming up from child p it
            // is the next one.
            index = position;
            return element;
        }
    }
    node = nullptr;
    return element;
}

// The mirror of next: it returns the current element, then steps to the one before it.
CmObject* CmBTreeIterator::previous()
{
    if (!node) return nullptr;
    CmObject* element = node->items[index];
    if (!node->isLeaf())
    {
        node = rightmostLeaf(node->children[index]);
        index = node->count - 1;
        return element;
    }
    if (index > 0)
    {
        --index;
        return element;
    }
    for (const CmBTree::Node* child = node; const CmBTree::Node* parent = child->parent; child = parent)
    {
        int32 position = parent->indexOfChild(child);
        if (position > 0)
        {
            node = parent;
            // Coming up from child p, the item before the subtree is at p - 1; a first child has
            // none, so the climb goes on.
            index = position - 1;
            return element;
        }
    }
    node = nullptr;
    return element;
}

} // namespace Quelmarsh
