/*
 * Implements a tree of named nodes in which a parent holds one reference per child and a child
 * only points back up. The child list is a non-owning array created on first need, so the code
 * here must do the releasing itself when children are dropped. Lookups by node go through the
 * array's identity search, lookups by name through a case-sensitive comparison. Path texts are
 * built by climbing to the top and resolved by descending one name at a time. Restoring rebuilds
 * the children from stored objects and from bare names.
 */
#include "media/model/server/unode.h"

#include "cm/cmarray.h"
#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh
{

MetaClass UNode::metaClassRecord("UNode", &createCmObject<UNode>, nullptr, &CmObject::metaClassRecord);

namespace
{

constexpr int32 kChildrenCapacity = 5;
constexpr int32 kChildrenGrowth = 5;
constexpr const char8* kChildrenKey = "Children";
constexpr const char8* kChildrenNamesKey = "ChildrenNames";
constexpr const char8* kNameKey = "String";

bool namesEqual(const String& a, const String& b)
{
    return a.compare(b, ConstString::kCaseSensitive) == 0;
}

} // namespace

UNode::UNode(const String& name, UNode* parent) : name(name), parent(parent) {}

UNode::~UNode()
{
    if (!children) return;
    // Going backwards keeps the remaining indices valid while entries are removed. Each child
    // leaves the list before its release, so the list never points at a node that this release
    // destroyed.
    for (int32 i = children->getCount() - 1; i >= 0; --i)
    {
        CmObject* child = children->at(i);
        children->removeAt(i);
        child->release();
    }
    children->release();
}

CmArray& UNode::ensureChildren()
{
    if (!children)
    {
        // The list only points: the node counts the references itself.
        children = new CmArray(kChildrenCapacity, kChildrenGrowth);
        children->setOwnership(CmContainer::kNotOwned);
    }
    return *children;
}

bool UNode::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setString(kNameKey, name, true);
    for (int32 i = 0; i < getChildCount(); ++i)
        attributes->addToObjectList(kChildrenKey, getChild(i), false);
    return true;
}

void UNode::appendRestoredChild(UNode* child)
{
    CmArray& list = ensureChildren();
    if (list.indexOfInstance(child) >= 0)
    {
        child->release(); // listed twice: the node holds it once
        return;
    }
    // Replaces any parent the child already recorded, so that the pointer agrees with the list
    // that now holds it.
    child->parent = this;
    list.add(child);
}

bool UNode::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // The attributes keep the read position of the list. Rewinding before and after the loop makes
    // this read, and a later one, start at the first entry.
    attributes->rewindListCursor(kChildrenKey);
    // An object that is no node ends the children.
    while (CmObject* object = attributes->getNextListObject(kChildrenKey, "UNode"))
        appendRestoredChild(static_cast<UNode*>(object));
    attributes->rewindListCursor(kChildrenKey);

    // Each name makes a new node, so the identity check in appendRestoredChild never finds it
    // listed: a name stored twice gives two children.
    String childName;
    while (attributes->getNextListString(kChildrenNamesKey, childName))
        appendRestoredChild(new UNode(childName, this));

    attributes->getString(kNameKey, name);
    return true;
}

UNode* UNode::clone() const
{
    return new UNode(name, parent);
}

bool UNode::isEqualName(const UNode* other) const
{
    return other && namesEqual(name, other->name);
}

bool UNode::setParent(UNode* node)
{
    // Changes the pointer only; neither the old nor the new parent's child list is touched.
    parent = node;
    return true;
}

bool UNode::isAncestorOf(const UNode* node) const
{
    // The walk ends at a node without a parent, so the parent pointers must not form a cycle.
    for (const UNode* above = node ? node->parent : nullptr; above; above = above->parent)
        if (above == this) return true;
    return false;
}

int32 UNode::getChildCount() const
{
    return children ? children->getCount() : 0;
}

UNode* UNode::getChild(int32 index) const
{
    if (!children || index < 0 || index >= children->getCount()) return nullptr;
    return static_cast<UNode*>(children->at(index));
}

bool UNode::insertChild(UNode* child, int32 index)
{
    // An index equal to the count is allowed and appends. Unlike addChild, this does not look for
    // the child in the list first.
    if (!child || index > getChildCount()) return false;
    CmArray& list = ensureChildren();
    if (!list.insertAt(index < 0 ? list.getCount() : index, child)) return false;
    // Set only after the list took the child, so a refused child keeps its former parent.
    child->parent = this;
    return true;
}

bool UNode::addChild(UNode* child)
{
    if (!child) return false;
    if (indexOfChild(child) >= 0) return true;
    if (!ensureChildren().add(child)) return false;
    child->parent = this;
    return true;
}

bool UNode::removeChild(UNode* child)
{
    const int32 index = indexOfChild(child);
    // Also covers a node without a list, since indexOfChild answers -1 then; below this line
    // children is not null.
    if (index < 0) return false;
    children->removeAt(index);
    child->parent = nullptr;
    return true;
}

void UNode::removeAllChildren()
{
    if (!children) return;
    for (int32 i = children->getCount() - 1; i >= 0; --i)
    {
        CmObject* child = children->at(i);
        children->removeAt(i);
        child->release();
    }
}

UNode* UNode::findChild(const String& childName) const
{
    // With several children of the same name, the first in order is found.
    for (int32 i = 0; i < getChildCount(); ++i)
        if (UNode* child = getChild(i); namesEqual(child->name, childName)) return child;
    return nullptr;
}

int32 UNode::indexOfChild(const UNode* child) const
{
    if (!child || !children) return -1;
    return children->indexOfInstance(child);
}

int32 UNode::indexInParent() const
{
    return parent ? parent->indexOfChild(this) : -1;
}

bool UNode::getPathText(String& text, const UNode* top) const
{
    text.toWideString();
    if (this == top || !parent)
    {
        text.assign(u"");
        return true;
    }
    // The recursion clears the text at the top and appends names on the way back. For a root with
    // child a and grandchild b, the text grows from empty to a to a\b; the root's own name is left
    // out. If top is not above this node, the climb ends at the root.
    parent->getPathText(text, top);
    if (!text.isEmpty()) text.append(kPathSeparator);
    text.append(name);
    return true;
}

UNode* UNode::findDescendant(const String& pathText, bool answerSelf)
{
    if (pathText.isEmpty()) return answerSelf ? this : nullptr;
    String path(pathText);
    path.toWideString();
    // Splits at the first separator: a\b\c looks up a here and passes b\c on. A trailing separator
    // leaves an empty rest, which answers null because the recursion does not allow the node
    // itself.
    const int32 separator = path.findNext(0, kPathSeparator);
    if (separator < 0) return findChild(path);
    String first;
    String rest;
    path.extract(first, 0, separator);
    path.extract(rest, separator + 1);
    UNode* child = findChild(first);
    return child ? child->findDescendant(rest, false) : nullptr;
}

int32 UNode::countLeaves() const
{
    if (!children) return 1;
    int32 leaves = 0;
    for (int32 i = 0; i < children->getCount(); ++i)
        leaves += getChild(i)->countLeaves();
    return leaves;
}

void UNode::collectNodes(CmContainer& container, bool recursive, bool includeSelf, bool includeSubLevel)
{
    if (includeSelf) container.add(this);
    for (int32 i = 0; i < getChildCount(); ++i)
    {
        UNode* child = getChild(i);
        // With both flags set the child is added by its own call and again below. For this node,
        // child c and grandchild d, with includeSelf, the adds are this, c, d, d, c; without
        // includeSubLevel they are this, d, c.
        if (recursive) child->collectNodes(container, true, includeSubLevel, includeSubLevel);
        container.add(child);
    }
}

} // namespace Quelmarsh
