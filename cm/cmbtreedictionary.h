#pragma once

#include "cm/cmassociation.h"
#include "cm/cmbtree.h"

namespace Quelmarsh
{

// A sorted map from key objects to value objects, kept as CmAssociation elements
// ordered by key. Every lookup goes by the keys' compare through a temporary
// association that holds only the key.
//
// The dictionary holds one reference to each association in it, whatever the flag
// (put makes its own; add takes over the caller's under flags 0 and 1 and adds one
// under flag 2), and lets go of it exactly once on every way out: remove,
// removeCurrent, removeAt, removeAll and destruction. The flag governs the keys and
// values: 0 takes no reference and releases nothing; 1 takes over the caller's
// references and releases them; 2 adds references of its own and releases them.
// A copy never shares associations: under flag 1 it clones them with key and
// value, under the other flags it makes its own pointing at the same key and value.
class CmBTreeDictionary : public CmBTree
{
public:
    QM_DECLARE_CM_CLASS(CmBTreeDictionary, CmBTree)

    explicit CmBTreeDictionary(int32 order = 3) : CmBTree(order) {}
    CmBTreeDictionary(const CmBTreeDictionary& other);
    ~CmBTreeDictionary() override;
    CmBTreeDictionary& operator=(const CmBTreeDictionary& other);

    CmBTreeDictionary* clone() const override { return new CmBTreeDictionary(*this); }
    // False for anything but an association and for a key already present.
    bool add(CmObject* association) override;
    bool remove(CmObject* key) override;
    // The stored key object equal to the key.
    CmObject* findEqual(const CmObject* key) const override;
    bool containsEqual(const CmObject* key) const override { return findAssociation(key) != nullptr; }
    int32 countEqual(const CmObject* key) const override;
    void copyFrom(const CmContainer& other) override;

    // False, changing nothing, when the key is present.
    bool put(CmObject* key, CmObject* value);
    // Swaps the key's value, letting go of the old one under the flag; false when absent.
    bool replaceValue(const CmObject* key, CmObject* value);
    CmAssociation* findAssociation(const CmObject* key) const;
    CmObject* valueOf(const CmObject* key) const;

protected:
    void releaseItem(CmObject* association) override;
};

} // namespace Quelmarsh
