/*
 * Keeps a dense array of element pointers: slots 0 to count - 1 are in use, and inserting or
 * taking shifts the tail to keep it so. It handles pointers only and leaves references to the
 * owning container. That container calls makeRoom before insert and passes its capacity by
 * reference, so that a reallocation updates it.
 */
#include "cm/cmslotblock.h"

#include "cm/cmobject.h"

#include <algorithm>

namespace Quelmarsh
{

namespace
{
constexpr int32 kFirstDoublingCapacity = 10;
}

// Frees the pointer array alone; the elements must have been released by then.
CmSlotBlock::~CmSlotBlock()
{
    delete[] slots;
}

bool CmSlotBlock::makeRoom(int32& capacity)
{
    if (count < capacity) return true;
    if (growth == 0) return false;
    // With growth -1 the capacity runs 0, 10, 20, 40; with growth 4 it runs 0, 4, 8.
    int32 grown = growth < 0 ? (capacity <= 0 ? kFirstDoublingCapacity : capacity * 2) : capacity + growth;
    reallocate(capacity, grown);
    return true;
}

void CmSlotBlock::reallocate(int32& capacity, int32 newCapacity)
{
    CmObject** grown = newCapacity > 0 ? new CmObject*[newCapacity]() : nullptr;
    std::copy(slots, slots + std::min(count, newCapacity), grown);
    delete[] slots;
    slots = grown;
    capacity = newCapacity;
}

void CmSlotBlock::insert(int32 index, CmObject* element)
{
    // Copies from the back because the ranges overlap: a forward copy would overwrite slots not
    // yet moved.
    std::copy_backward(slots + index, slots + count, slots + count + 1);
    slots[index] = element;
    ++count;
}

CmObject* CmSlotBlock::take(int32 index)
{
    CmObject* element = slots[index];
    std::copy(slots + index + 1, slots + count, slots + index);
    slots[--count] = nullptr;
    return element;
}

int32 CmSlotBlock::indexOfInstance(const CmObject* object) const
{
    if (!object) return -1;
    for (int32 i = 0; i < count; ++i)
        if (slots[i] == object) return i;
    return -1;
}

int32 CmSlotBlock::indexOfEqual(const CmObject* key, int32 from) const
{
    if (!key) return -1;
    // The element's own isEqual decides, not the key's, which matters when their types differ.
    for (int32 i = std::max(from, 0); i < count; ++i)
        if (slots[i]->isEqual(key)) return i;
    return -1;
}

int32 CmSlotBlock::countEqual(const CmObject* key) const
{
    if (!key) return 0;
    return static_cast<int32>(std::count_if(
        slots, slots + count, [key](const CmObject* element) { return element->isEqual(key); }));
}

void CmSlotBlock::sort()
{
    std::sort(slots, slots + count, [](const CmObject* a, const CmObject* b) { return a->compare(b) < 0; });
}

} // namespace Quelmarsh
