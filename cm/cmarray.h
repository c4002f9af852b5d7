#pragma once

#include "cm/cmcontainer.h"
#include "cm/cmindexiterator.h"
#include "cm/cmslotblock.h"

namespace Quelmarsh
{

// A growable block of elements in insertion order, with index access, insertion at
// any place, sorted insertion, sort and swap. Removal by remove is by identity.
class CmArray : public CmContainer
{
public:
    QM_DECLARE_CM_CLASS(CmArray, CmContainer)

    // Growth step: -1 doubles, 0 fixes the capacity, n > 0 adds n slots.
    explicit CmArray(int32 capacity = 0, int32 growth = -1);
    CmArray(const CmArray& other);
    // Growth 10 and room for the other's elements.
    explicit CmArray(const CmContainer& other);
    ~CmArray() override;
    // Empties this array first, then takes the other's growth, capacity and elements.
    CmArray& operator=(const CmArray& other);

    CmArray* clone() const override;
    int32 getCount() const override { return block.count; }
    bool isEmpty() const override { return block.count == 0; }
    bool add(CmObject* element) override;
    bool remove(CmObject* element) override;
    bool removeCurrent(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* at(int32 index) const override { return block.at(index); }
    CmObject* findEqual(const CmObject* key) const override;
    bool containsEqual(const CmObject* key) const override;
    bool containsInstance(const CmObject* object) const override;
    int32 countEqual(const CmObject* key) const override { return block.countEqual(key); }
    CmIterator* newIterator() const override;
    // The growth step (doubling written as 10, read back as doubling) before the
    // container form. A fixed array takes all the elements stored in it.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;

    int32 getGrowth() const { return block.growth; }
    // Index 0..count; count appends.
    bool insertAt(int32 index, CmObject* element);
    bool replaceAt(int32 index, CmObject* element);
    bool addSorted(CmObject* element);
    // Where the element goes to keep the array sorted: behind its equals, except that
    // one comparing at most the first goes in front of it (when lo is 0) unless it
    // already compares at least the last. A hi outside 1..count-1 means count-1.
    int32 findInsertPosition(const CmObject* element, int32 lo, int32 hi) const;
    // Merges a container sorted by the same compare.
    bool addAllSorted(const CmContainer& sorted);
    // Appends the other's elements themselves, making room for all of them at once.
    bool appendAll(const CmContainer& other);
    // Elements beyond the new capacity are released; 0 frees the block.
    bool setCapacity(int32 capacity);
    int32 indexOfEqual(const CmObject* key) const { return block.indexOfEqual(key); }
    int32 indexOfInstance(const CmObject* object) const { return block.indexOfInstance(object); }
    int32 indexOfCurrent(const CmIterator* iterator) const;
    bool insertBeforeEqual(const CmObject* key, CmObject* element);
    void sort() { block.sort(); }
    bool swap(int32 i, int32 j);

private:
    CmSlotBlock block;
};

class CmArrayIterator : public CmIndexIterator<CmArray>
{
public:
    using CmIndexIterator::CmIndexIterator;

    // Index arithmetic instead of single steps.
    CmObject* skipForward(int32 steps) override;
    CmObject* skipBackward(int32 steps) override;
};

} // namespace Quelmarsh
