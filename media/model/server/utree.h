#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class UNode;

// The holder of a node tree. This class has no tree of its own (getRoot answers
// null), so its merging works only in a class that provides a root.
class UTree : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(UTree, CmObject)

    // A new empty tree.
    UTree* clone() const override;
    // The top node; no reference added.
    virtual UNode* getRoot() const { return nullptr; }

    // Copies every name below this tree's root that the other tree's root lacks into
    // it, as new plain nodes, matching names level by level. True; nothing changes
    // while either tree has no root.
    bool mergeInto(UTree& other);
    // Adds this tree's structure to the other's, whose top level must already match:
    // by position (each pair's names equal in the mode, everything below copied as new
    // nodes) or by name (matching names level by level). False for a missing root,
    // another number of top-level children or a pair that does not match; the pairs
    // handled before then stay merged. The mode is that of ConstString::compare.
    bool applyStructure(UTree& other, bool byPosition, int32 compareMode);

    // Merges the names below the source into the target. Unless fresh, a child whose
    // name the target has goes into that one; any other becomes a new plain node at
    // its own index (at the end when the target has fewer children), with everything
    // below it copied as new.
    static void mergeNames(const UNode& source, UNode& target, bool fresh);
};

} // namespace Quelmarsh
