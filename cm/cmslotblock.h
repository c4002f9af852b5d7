#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class CmObject;

// The block of element pointers behind the two array containers. The capacity is
// the owning container's size field and is passed in where the block changes it.
// Growth step: -1 doubles (10 slots for an empty block), 0 keeps the capacity fixed,
// n > 0 adds n slots.
struct CmSlotBlock
{
    explicit CmSlotBlock(int32 growth) : growth(growth) {}
    ~CmSlotBlock();
    CmSlotBlock(const CmSlotBlock&) = delete;
    CmSlotBlock& operator=(const CmSlotBlock&) = delete;

    // Room for one more element, grown by the growth step when full; false when the
    // block is full and fixed.
    bool makeRoom(int32& capacity);
    // A new block of exactly newCapacity slots (none for 0) with the first elements;
    // the count must not exceed it.
    void reallocate(int32& capacity, int32 newCapacity);
    // Moves the slots from index on up by one; room must be there.
    void insert(int32 index, CmObject* element);
    // Takes the element out and closes the gap.
    CmObject* take(int32 index);
    // Clears the slots from newCount on, handing each element to release in order.
    template <class Release>
    void truncate(int32 newCount, Release&& release)
    {
        for (int32 i = newCount; i < count; ++i)
        {
            CmObject* element = slots[i];
            slots[i] = nullptr;
            release(element);
        }
        if (newCount < count) count = newCount;
    }

    // Takes out the element at the index and hands it to release; false outside 0..count-1.
    template <class Release>
    bool removeAt(int32 index, Release&& release)
    {
        if (index < 0 || index >= count) return false;
        release(take(index));
        return true;
    }
    // A block of exactly newCapacity slots; the elements that no longer fit go to
    // release. False for a negative capacity.
    template <class Release>
    bool resize(int32& capacity, int32 newCapacity, Release&& release)
    {
        if (newCapacity < 0) return false;
        truncate(newCapacity, release);
        reallocate(capacity, newCapacity);
        return true;
    }

    CmObject* at(int32 index) const { return index >= 0 && index < count ? slots[index] : nullptr; }
    int32 indexOfInstance(const CmObject* object) const;
    // The first element e with e.isEqual(key), from a start index on.
    int32 indexOfEqual(const CmObject* key, int32 from = 0) const;
    int32 countEqual(const CmObject* key) const;
    // Ascending by compare, not stable.
    void sort();

    int32 growth;
    int32 count = 0;
    CmObject** slots = nullptr;
};

} // namespace Quelmarsh
