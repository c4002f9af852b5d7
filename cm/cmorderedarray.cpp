/*
 * Keeps elements ascending in a slot block, so that adding and looking up can both use binary
 * search. That works only while the compare results of stored elements stay put; after keys
 * change, sort has to run before the next add or lookup. The removal methods find an index first
 * and end in removeAt, which passes the block a releaser for the list's references.
 */
#include "cm/cmorderedarray.h"

namespace Quelmarsh
{

MetaClass CmOrderedArray::metaClassRecord("CmOrderedArray", &createCmObject<CmOrderedArray>, nullptr,
                                          &CmContainer::metaClassRecord);

namespace
{
constexpr int32 kGrowthOfCopiedContainer = 10;
constexpr int32 kLinearLookupLimit = 2;
} // namespace

CmOrderedArray::CmOrderedArray(int32 capacity, int32 growth) : block(growth)
{
    if (capacity > 0) block.reallocate(size, capacity);
}

CmOrderedArray::CmOrderedArray(const CmOrderedArray& other) : CmOrderedArray(other.size, other.block.growth)
{
    copyFrom(other);
}

CmOrderedArray::CmOrderedArray(const CmContainer& other)
    : CmOrderedArray(other.getCount(), kGrowthOfCopiedContainer)
{
    copyFrom(other);
}

CmOrderedArray::~CmOrderedArray()
{
    removeAll();
}

CmOrderedArray& CmOrderedArray::operator=(const CmOrderedArray& other)
{
    // Without this check, self-assignment would empty the source before copying from it.
    if (&other == this) return *this;
    block.resize(size, 0, elementReleaser());
    block.growth = other.block.growth;
    block.reallocate(size, other.size);
    copyFrom(other);
    return *this;
}

CmOrderedArray* CmOrderedArray::clone() const
{
    return new CmOrderedArray(*this);
}

int32 CmOrderedArray::insertPosition(const CmObject* element) const
{
    const int32 count = block.count;
    CmObject* const* slots = block.slots;
    if (count == 0 || element->compare(slots[0]) < 0) return 0;
    // An element not less than the last one is appended without a search, which also makes filling
    // in ascending order cheap.
    if (element->compare(slots[count - 1]) >= 0) return count;

    int32 lo = 0;
    int32 hi = count - 1;
    int32 mid = (count - 1) / 2;
    while (hi >= lo)
    {
        int32 order = slots[mid]->compare(element);
        if (order == 0) break;
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        mid = (lo + hi) / 2;
    }
    // The search ends on an equal element or on the last smaller one, so step past everything not
    // greater. Inserting 4 into 1, 3, 5, 7 ends the search at index 1 and returns 2; inserting 3
    // into 1, 3, 3, 5 returns 3, behind its equals.
    while (mid < count && element->compare(slots[mid]) >= 0)
        ++mid;
    return mid;
}

bool CmOrderedArray::add(CmObject* element)
{
    // Room is made before anything changes, so a failure leaves the array as it was and the
    // element unretained.
    if (!element || !block.makeRoom(size)) return false;
    block.insert(insertPosition(element), element);
    retainElement(element);
    return true;
}

int32 CmOrderedArray::findIndex(const CmObject* key) const
{
    const int32 count = block.count;
    if (!key || count == 0) return -1;
    if (count <= kLinearLookupLimit) return block.indexOfEqual(key);

    CmObject* const* slots = block.slots;
    int32 lo = 0;
    int32 hi = count - 1;
    int32 mid = (count - 1) / 2;
    while (hi >= lo)
    {
        int32 order = slots[mid]->compare(key);
        if (order == 0)
        {
            // The search may hit anywhere in a run of equals; walking back gives callers the run's
            // first index, from which they scan forward.
            while (mid > 0 && slots[mid - 1]->compare(key) == 0)
                --mid;
            return mid;
        }
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        mid = (lo + hi) / 2;
    }
    return -1;
}

bool CmOrderedArray::remove(CmObject* key)
{
    int32 start = findIndex(key);
    // The search narrows by compare, then isEqual picks the element from there on.
    return start >= 0 && removeAt(block.indexOfEqual(key, start));
}

bool CmOrderedArray::removeInstance(CmObject* object)
{
    int32 start = findIndex(object);
    if (start < 0) return false;
    // Several objects may compare equal, so identity is checked from the start of their run.
    for (int32 i = start; i < block.count; ++i)
        if (block.slots[i] == object) return removeAt(i);
    return false;
}

bool CmOrderedArray::removeCurrent(CmIterator* iterator)
{
    return removeAt(indexOfCurrent(iterator));
}

bool CmOrderedArray::removeAt(int32 index)
{
    return block.removeAt(index, elementReleaser());
}

void CmOrderedArray::removeAll()
{
    block.truncate(0, elementReleaser());
}

CmIterator* CmOrderedArray::newIterator() const
{
    return new CmOrderedArrayIterator(*this);
}

int32 CmOrderedArray::indexOfCurrent(const CmIterator* iterator) const
{
    if (!iterator || block.count == 0) return -1;
    // The position is found through the current object, not through a position kept by the
    // iterator.
    return block.indexOfInstance(iterator->current());
}

bool CmOrderedArray::setCapacity(int32 capacity)
{
    return block.resize(size, capacity, elementReleaser());
}

} // namespace Quelmarsh
