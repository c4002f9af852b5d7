#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class CmArray;
class CmContainer;

// A named tree node: it owns its children (one reference each, in order) and points
// at its parent without a reference, so a node must not be used through its parent
// pointer after the parent went. The children list is made with the first child and
// stays, even emptied, until the node goes.
//
// Children are found by identity where a node is given and by name, letter case
// counting, where a name is given. A node handed in is taken over with the caller's
// reference; a node handed out carries no added reference unless said otherwise.
// Not locked: one thread uses a tree at a time.
class UNode : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(UNode, CmObject)

    // The separator of path texts: one backslash.
    static constexpr char16 kPathSeparator = u'\\';

    UNode() = default;
    // The parent is recorded only: the node is not added to its children.
    UNode(const String& name, UNode* parent);
    UNode(const UNode&) = delete;
    UNode& operator=(const UNode&) = delete;
    // Releases the children from the last to the first.
    ~UNode() override;

    // "String" (the name, in the width it is held) and the children, each an object of
    // its own class, in the object list "Children".
    bool storeAttributes(FAttributes* attributes) override;
    // The objects of "Children" while they are nodes (each appended once), then a plain
    // node for every text of "ChildrenNames", then the name from "String".
    bool restoreAttributes(FAttributes* attributes) override;
    // A new node of the same class with the name, the parent and the values of this
    // one, and no children: the two must not share a list.
    UNode* clone() const override;
    virtual bool isEqualName(const UNode* other) const;

    const String& getName() const { return name; }
    void setName(const String& text) { name = text; }
    UNode* getParent() const { return parent; }
    bool setParent(UNode* node);
    // Whether this node is met following the parent pointers up from the node (the
    // node itself not counted).
    bool isAncestorOf(const UNode* node) const;

    int32 getChildCount() const;
    // Null outside 0 .. count-1.
    UNode* getChild(int32 index) const;
    // At the index (below 0: at the end). False, changing nothing, for a null child or
    // an index beyond the count; the child then stays the caller's.
    bool insertChild(UNode* child, int32 index);
    // False for null; true without change when the child is there already.
    bool addChild(UNode* child);
    // Hands the list's reference to the caller; false when the child is not there.
    bool removeChild(UNode* child);
    // Releases every child, the last first; the empty list stays.
    void removeAllChildren();
    UNode* findChild(const String& childName) const;
    bool hasChild(const String& childName) const { return findChild(childName) != nullptr; }
    // -1 without list or when absent.
    int32 indexOfChild(const UNode* child) const;
    int32 indexInParent() const;

    // The names from below the top node (or the root) down to this node, joined by
    // the separator, as UTF-16; empty for the top node and the root. True.
    bool getPathText(String& text, const UNode* top) const;
    // The node a path text of that form names below this one; the empty text names
    // this node when answerSelf is set.
    UNode* findDescendant(const String& pathText, bool answerSelf);
    // 1 without children list; otherwise the sum over the children, so a node whose
    // list was emptied counts 0.
    int32 countLeaves() const;
    // Adds this node (includeSelf) and its children to the container; recursive walks
    // put each child after its own descendants, which includeSubLevel adds before
    // them as well.
    void collectNodes(CmContainer& container, bool recursive, bool includeSelf, bool includeSubLevel);

private:
    CmArray& ensureChildren();
    void appendRestoredChild(UNode* child);

    String name;
    UNode* parent = nullptr;
    CmArray* children = nullptr;
};

} // namespace Quelmarsh
