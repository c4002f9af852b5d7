#pragma once

#include "cm/cmbtree.h"

namespace Quelmarsh
{

// A B-tree that refuses an element comparing equal to one it holds.
class CmBTreeSet : public CmBTree
{
public:
    QM_DECLARE_CM_CLASS(CmBTreeSet, CmBTree)

    explicit CmBTreeSet(int32 order = 3) : CmBTree(order) {}
    CmBTreeSet(const CmBTreeSet& other);
    // Order 3; of equal elements only the first comes in.
    explicit CmBTreeSet(const CmContainer& other);
    CmBTreeSet& operator=(const CmBTreeSet& other);

    CmBTreeSet* clone() const override { return new CmBTreeSet(*this); }
    bool add(CmObject* element) override;

    // New sets of order 3 that point at the chosen elements (flag 0, nothing cloned),
    // owned by the caller. The elements of a for which b's findEqual finds nothing:
    static CmBTreeSet* difference(const CmBTree& a, const CmContainer& b);
    // ... for which b's findEqual finds one:
    static CmBTreeSet* intersection(const CmBTree& a, const CmContainer& b);
    // ... of a, then of b (the name union is taken by the language).
    static CmBTreeSet* unionOf(const CmBTree& a, const CmBTree& b);
};

} // namespace Quelmarsh
