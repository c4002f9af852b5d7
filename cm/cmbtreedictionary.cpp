/*
 * Keeps a sorted map as a B-tree of associations. A lookup wraps the bare key in a temporary
 * association on the stack and hands it to the base tree's search, so probe and stored elements
 * are compared alike. Entries come in through add, put or copyFrom, which refuse or skip a key
 * already present, take the references the ownership flag asks for and call insert. Removal ends
 * in releaseItem, which gives those references back.
 */
#include "cm/cmbtreedictionary.h"

#include <memory>

namespace Quelmarsh
{

MetaClass CmBTreeDictionary::metaClassRecord("CmBTreeDictionary", &createCmObject<CmBTreeDictionary>, nullptr,
                                             &CmBTree::metaClassRecord);

CmBTreeDictionary::CmBTreeDictionary(const CmBTreeDictionary& other) : CmBTree(other.getOrder())
{
    copyFrom(other);
}

CmBTreeDictionary::~CmBTreeDictionary()
{
    // Here, while the dictionary's own release rule still applies.
    removeAll();
}

CmBTreeDictionary& CmBTreeDictionary::operator=(const CmBTreeDictionary& other)
{
    CmBTree::operator=(other);
    return *this;
}

bool CmBTreeDictionary::add(CmObject* element)
{
    // The base search is named outright because the element already is an association; the
    // dictionary's own findEqual expects a bare key and would wrap it once more.
    if (!element || !element->isTypeOf("CmAssociation", true) || CmBTree::findEqual(element)) return false;
    auto* association = static_cast<CmAssociation*>(element);
    // insert takes no reference, so under flag 2 the dictionary's own is added here; under flags 0
    // and 1 the caller's passes over.
    if (ownership == kShared) association->addRef();
    insert(association);
    if (association->getKey()) retainElement(association->getKey());
    if (association->getValue()) retainElement(association->getValue());
    return true;
}

bool CmBTreeDictionary::put(CmObject* key, CmObject* value)
{
    if (containsEqual(key)) return false;
    insert(new CmAssociation(key, value));
    if (key) retainElement(key);
    if (value) retainElement(value);
    return true;
}

bool CmBTreeDictionary::replaceValue(const CmObject* key, CmObject* value)
{
    CmAssociation* association = findAssociation(key);
    if (!association) return false;
    CmObject* old = association->getValue();
    // The new value is held before the old one goes, should they be the same object.
    if (value) retainElement(value);
    // Swapping the value leaves the association where it is, since the order depends on the key
    // alone.
    association->setValue(value);
    if (old) releaseElement(old);
    return true;
}

CmAssociation* CmBTreeDictionary::findAssociation(const CmObject* key) const
{
    if (!key) return nullptr;
    CmAssociation probe(const_cast<CmObject*>(key));
    return static_cast<CmAssociation*>(CmBTree::findEqual(&probe));
}

CmObject* CmBTreeDictionary::valueOf(const CmObject* key) const
{
    CmAssociation* association = findAssociation(key);
    return association ? association->getValue() : nullptr;
}

CmObject* CmBTreeDictionary::findEqual(const CmObject* key) const
{
    CmAssociation* association = findAssociation(key);
    return association ? association->getKey() : nullptr;
}

int32 CmBTreeDictionary::countEqual(const CmObject* key) const
{
    if (!key) return 0;
    CmAssociation probe(const_cast<CmObject*>(key));
    return CmBTree::countEqual(&probe);
}

bool CmBTreeDictionary::remove(CmObject* key)
{
    if (!key) return false;
    CmAssociation probe(const_cast<CmObject*>(key));
    Node* node = nullptr;
    int32 index = 0;
    return findOnPath(&probe, node, index) && deleteItem(node, index);
}

void CmBTreeDictionary::releaseItem(CmObject* element)
{
    auto* association = static_cast<CmAssociation*>(element);
    // Both pointers are read before the association's release below, which may destroy it.
    CmObject* key = association->getKey();
    CmObject* value = association->getValue();
    if (key) releaseElement(key);
    if (value) releaseElement(value);
    association->release();
}

void CmBTreeDictionary::copyFrom(const CmContainer& other)
{
    // Set first, as put retains keys and values by this flag.
    ownership = other.getOwnership();
    std::unique_ptr<CmIterator> iterator(other.newIterator());
    while (iterator && !iterator->atEnd())
    {
        CmObject* element = iterator->next();
        if (!element->isTypeOf("CmAssociation", true)) continue;
        auto* association = static_cast<CmAssociation*>(element);
        if (containsEqual(association->getKey())) continue;
        // A clone brings its own key and value, so nothing is retained for it; otherwise put
        // builds a new association around the same two objects.
        if (ownership == kOwned)
            insert(association->clone());
        else
            put(association->getKey(), association->getValue());
    }
}

} // namespace Quelmarsh
