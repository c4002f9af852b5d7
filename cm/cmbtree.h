#pragma once

#include "cm/cmcontainer.h"

#include <memory>

namespace Quelmarsh
{

// A B-tree whose items live in inner nodes as well as in leaves, ordered by the
// elements' compare; the size field is the element count. A node holds at most
// order - 1 items, every node but the root at least ceil(order / 2) - 1, and all
// leaves lie at one depth. Equal elements are allowed: a new one goes right of every
// item it compares equal to, so equal elements iterate in insertion order. remove
// takes an element comparing equal to the key, removeCurrent the very object.
class CmBTree : public CmContainer
{
public:
    QM_DECLARE_CM_CLASS(CmBTree, CmContainer)

    struct Node
    {
        explicit Node(int32 order);

        bool isLeaf() const { return children[0] == nullptr; }
        // Position of the child among this node's children, -1 when it is not one.
        int32 indexOfChild(const Node* child) const;

        int32 count = 0;
        Node* parent = nullptr;
        // One spare slot each, for the instant before a full node splits.
        std::unique_ptr<CmObject*[]> items;
        std::unique_ptr<Node*[]> children;
    };

    // Every order below 4 makes a tree of order 3.
    explicit CmBTree(int32 order = 3);
    CmBTree(const CmBTree& other);
    // Order 3; the other's elements are put in order.
    explicit CmBTree(const CmContainer& other);
    ~CmBTree() override;
    CmBTree& operator=(const CmBTree& other);

    CmBTree* clone() const override;
    bool add(CmObject* element) override;
    bool remove(CmObject* key) override;
    bool removeCurrent(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* findEqual(const CmObject* key) const override;
    bool containsEqual(const CmObject* key) const override { return findEqual(key) != nullptr; }
    int32 countEqual(const CmObject* key) const override;
    CmIterator* newIterator() const override;

    // Number of levels, 0 for an empty tree.
    int32 height() const;
    int32 getOrder() const { return order; }
    const Node* getRoot() const { return root; }

protected:
    // Puts the element in its place without taking a reference.
    void insert(CmObject* element);
    // The first item comparing 0 with the key in the first node of the search path
    // that holds one.
    bool findOnPath(const CmObject* key, Node*& node, int32& index) const;
    // Where the very object sits; false when it is not in the tree.
    bool findInstance(const CmObject* object, Node*& node, int32& index) const;
    // Takes the item out of the tree, then lets go of it; false when the tree turns
    // out to be damaged.
    bool deleteItem(Node* node, int32 index);
    // How a removed element is let go of: under the flag rule.
    virtual void releaseItem(CmObject* element) { releaseElement(element); }

private:
    // Index in the node where the element goes: right of every item comparing equal.
    static int32 positionIn(const Node* node, const CmObject* element);
    bool findInstanceBelow(Node* node, const CmObject* object, Node*& found, int32& index) const;
    void splitIfFull(Node* node);
    bool rebalance(Node* node);
    void freeNodes(Node* node);

    int32 order = 3;
    Node* root = nullptr;
};

// Visits the elements in ascending order; any change of the tree invalidates it.
class CmBTreeIterator : public CmIterator
{
public:
    explicit CmBTreeIterator(const CmBTree& tree);

    bool atEnd() const override { return node == nullptr; }
    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override { return node ? node->items[index] : nullptr; }
    void first() override;
    void last() override;

private:
    const CmBTree& tree;
    const CmBTree::Node* node = nullptr;
    int32 index = 0;
};

} // namespace Quelmarsh
