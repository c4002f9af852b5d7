/*
 * Enforces uniqueness in a single place, add, which looks for an equal element before the base
 * tree inserts. The copy constructors and the three set operations all end in that add, so none of
 * them checks for duplicates itself, and of two equal elements the one offered first stays.
 */
#include "cm/cmbtreeset.h"

namespace Quelmarsh
{

MetaClass CmBTreeSet::metaClassRecord("CmBTreeSet", &createCmObject<CmBTreeSet>, nullptr,
                                      &CmBTree::metaClassRecord);

namespace
{

// Adds the elements of the tree, in ascending order, that the filter accepts; the
// set itself skips what it holds already.
template <class Filter>
void addChosen(CmBTreeSet& set, const CmBTree& tree, Filter&& chosen)
{
    CmBTreeIterator iterator(tree);
    while (!iterator.atEnd())
        if (CmObject* element = iterator.next(); chosen(element)) set.add(element);
}

} // namespace

CmBTreeSet::CmBTreeSet(const CmBTreeSet& other) : CmBTree(other.getOrder())
{
    copyFrom(other);
}

CmBTreeSet::CmBTreeSet(const CmContainer& other) : CmBTree(3)
{
    // Called from the body, because a virtual add made while the base part is being built would
    // not yet reach the set's own.
    copyFrom(other);
}

CmBTreeSet& CmBTreeSet::operator=(const CmBTreeSet& other)
{
    CmBTree::operator=(other);
    return *this;
}

bool CmBTreeSet::add(CmObject* element)
{
    return element && !containsEqual(element) && CmBTree::add(element);
}

CmBTreeSet* CmBTreeSet::difference(const CmBTree& a, const CmContainer& b)
{
    auto* set = new CmBTreeSet;
    // With a = {1, 2, 3} and b = {2} the result is {1, 3}.
    addChosen(*set, a, [&](CmObject* element) { return b.findEqual(element) == nullptr; });
    return set;
}

CmBTreeSet* CmBTreeSet::intersection(const CmBTree& a, const CmContainer& b)
{
    auto* set = new CmBTreeSet;
    addChosen(*set, a, [&](CmObject* element) { return b.findEqual(element) != nullptr; });
    return set;
}

CmBTreeSet* CmBTreeSet::unionOf(const CmBTree& a, const CmBTree& b)
{
    auto* set = new CmBTreeSet;
    auto all = [](CmObject*) { return true; };
    addChosen(*set, a, all);
    addChosen(*set, b, all);
    return set;
}

} // namespace Quelmarsh
