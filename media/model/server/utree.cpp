/*
 * Merges the names of one node tree into another without moving or sharing nodes: whatever is
 * missing is created as a new plain node. The two entry points fetch both roots and leave the
 * recursive work to mergeNames, which either matches existing children by name or, when fresh,
 * adds all of them.
 */
#include "media/model/server/utree.h"

#include "media/model/server/unode.h"

namespace Quelmarsh
{

MetaClass UTree::metaClassRecord("UTree", &createCmObject<UTree>, nullptr, &CmObject::metaClassRecord);

namespace
{

bool namesMatch(const UNode& a, const UNode& b, int32 compareMode)
{
    return a.getName().compare(b.getName(), ConstString::CompareMode(compareMode)) == 0;
}

} // namespace

UTree* UTree::clone() const
{
    return new UTree;
}

void UTree::mergeNames(const UNode& source, UNode& target, bool fresh)
{
    for (int32 i = 0; i < source.getChildCount(); ++i)
    {
        const UNode* child = source.getChild(i);
        if (!child) continue;
        // A fresh merge skips the lookup, so equal names are added beside those already there.
        if (!fresh)
            if (UNode* match = target.findChild(child->getName()))
            {
                mergeNames(*child, *match, false);
                continue;
            }
        // Source x, y into target y: x goes in at index 0, giving x, y, and y then matches the
        // existing node.
        auto* added = new UNode(child->getName(), &target);
        // Beyond the target's end (several source children may share a name): appended,
        // so that the new node is neither lost nor leaked.
        if (!target.insertChild(added, i)) target.insertChild(added, -1);
        mergeNames(*child, *added, true);
    }
}

bool UTree::mergeInto(UTree& other)
{
    UNode* source = getRoot();
    UNode* target = other.getRoot();
    if (source && target) mergeNames(*source, *target, false);
    return true;
}

bool UTree::applyStructure(UTree& other, bool byPosition, int32 compareMode)
{
    UNode* source = getRoot();
    UNode* target = other.getRoot();
    if (!source || !target || source->getChildCount() != target->getChildCount()) return false;
    for (int32 i = 0; i < source->getChildCount(); ++i)
    {
        const UNode* child = source->getChild(i);
        if (!child) continue;
        UNode* pair = byPosition ? target->getChild(i) : target->findChild(child->getName());
        if (!pair || !namesMatch(*child, *pair, compareMode)) return false;
        // Pairing by position also selects the fresh merge, so the pair's existing children are
        // not matched.
        mergeNames(*child, *pair, byPosition);
    }
    return true;
}

} // namespace Quelmarsh
