#pragma once

#include "cm/cmcontainer.h"
#include "cm/cmindexiterator.h"
#include "cm/cmslotblock.h"

namespace Quelmarsh
{

// An array kept ascending by the elements' compare, with binary search. A new element
// goes behind every element that compares equal to it. Lookups among more than two
// elements match by compare = 0, among two or fewer by isEqual; remove takes an equal
// element, removeInstance the very object.
class CmOrderedArray : public CmContainer
{
public:
    QM_DECLARE_CM_CLASS(CmOrderedArray, CmContainer)

    // Growth step: -1 doubles, 0 fixes the capacity, n > 0 adds n slots.
    explicit CmOrderedArray(int32 capacity = 0, int32 growth = -1);
    CmOrderedArray(const CmOrderedArray& other);
    // Growth 10; the other's elements are put in order.
    explicit CmOrderedArray(const CmContainer& other);
    ~CmOrderedArray() override;
    CmOrderedArray& operator=(const CmOrderedArray& other);

    CmOrderedArray* clone() const override;
    int32 getCount() const override { return block.count; }
    bool isEmpty() const override { return block.count == 0; }
    bool add(CmObject* element) override;
    bool remove(CmObject* key) override;
    bool removeCurrent(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* at(int32 index) const override { return block.at(index); }
    CmObject* findEqual(const CmObject* key) const override { return block.at(findIndex(key)); }
    bool containsEqual(const CmObject* key) const override { return findIndex(key) >= 0; }
    int32 countEqual(const CmObject* key) const override { return block.countEqual(key); }
    CmIterator* newIterator() const override;

    int32 getGrowth() const { return block.growth; }
    // The first of the run of elements equal to the key, or -1.
    int32 findIndex(const CmObject* key) const;
    bool removeInstance(CmObject* object);
    int32 indexOfCurrent(const CmIterator* iterator) const;
    // Restores the order after elements changed their keys.
    void sort() { block.sort(); }
    bool setCapacity(int32 capacity);

private:
    int32 insertPosition(const CmObject* element) const;

    CmSlotBlock block;
};

class CmOrderedArrayIterator : public CmIndexIterator<CmOrderedArray>
{
public:
    using CmIndexIterator::CmIndexIterator;
};

} // namespace Quelmarsh
