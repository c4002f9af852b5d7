/*
 * Implements an array of referenced elements on top of a slot block. The block does the storing,
 * while this code checks indices, takes references and keeps order. Two numbers must not be
 * confused: block.count is the number of elements, and the inherited size serves as the number of
 * slots, which is why it is handed to the block whenever room changes. Elements are retained once
 * they are in place, and removals pass the block an elementReleaser. Sorted insertion and merging
 * both rest on findInsertPosition, which needs the array to be ordered by the elements' compare
 * already.
 */
#include "cm/cmarray.h"

#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Quelmarsh
{

MetaClass CmArray::metaClassRecord("CmArray", &createCmObject<CmArray>, nullptr,
                                   &CmContainer::metaClassRecord);

namespace
{
constexpr int32 kGrowthOfCopiedContainer = 10;

// Takes a snapshot of the pointers without adding references. Because the list is complete before
// the caller changes anything, a container can be appended to or merged into itself.
std::vector<CmObject*> elementsOf(const CmContainer& container)
{
    std::vector<CmObject*> elements;
    // A negative count would become a huge size_t, so it is raised to 0.
    elements.reserve(static_cast<size_t>(std::max(container.getCount(), 0)));
    std::unique_ptr<CmIterator> iterator(container.newIterator());
    while (iterator && !iterator->atEnd())
        elements.push_back(iterator->next());
    return elements;
}
} // namespace

CmArray::CmArray(int32 capacity, int32 growth) : block(growth)
{
    if (capacity > 0) block.reallocate(size, capacity);
}

CmArray::CmArray(const CmArray& other) : CmArray(other.size, other.block.growth)
{
    copyFrom(other);
}

CmArray::CmArray(const CmContainer& other) : CmArray(other.getCount(), kGrowthOfCopiedContainer)
{
    copyFrom(other);
}

CmArray::~CmArray()
{
    removeAll();
}

CmArray& CmArray::operator=(const CmArray& other)
{
    // Without this test, assigning an array to itself would release the elements before they could
    // be copied.
    if (&other == this) return *this;
    block.resize(size, 0, elementReleaser());
    block.growth = other.block.growth;
    block.reallocate(size, other.size);
    copyFrom(other);
    return *this;
}

CmArray* CmArray::clone() const
{
    return new CmArray(*this);
}

bool CmArray::add(CmObject* element)
{
    return insertAt(block.count, element);
}

bool CmArray::remove(CmObject* element)
{
    return removeAt(block.indexOfInstance(element));
}

bool CmArray::removeCurrent(CmIterator* iterator)
{
    return removeAt(indexOfCurrent(iterator));
}

bool CmArray::removeAt(int32 index)
{
    return block.removeAt(index, elementReleaser());
}

void CmArray::removeAll()
{
    block.truncate(0, elementReleaser());
}

CmObject* CmArray::findEqual(const CmObject* key) const
{
    return block.at(block.indexOfEqual(key));
}

bool CmArray::containsEqual(const CmObject* key) const
{
    return block.indexOfEqual(key) >= 0;
}

bool CmArray::containsInstance(const CmObject* object) const
{
    return block.indexOfInstance(object) >= 0;
}

CmIterator* CmArray::newIterator() const
{
    return new CmArrayIterator(*this);
}

// An index equal to the count appends. The reference is taken last, so a refused element leaves
// with its count untouched.
bool CmArray::insertAt(int32 index, CmObject* element)
{
    if (!element || index < 0 || index > block.count) return false;
    if (!block.makeRoom(size)) return false;
    block.insert(index, element);
    retainElement(element);
    return true;
}

bool CmArray::replaceAt(int32 index, CmObject* element)
{
    if (!element || index < 0 || index >= block.count) return false;
    releaseElement(block.slots[index]);
    block.slots[index] = element;
    retainElement(element);
    return true;
}

bool CmArray::addSorted(CmObject* element)
{
    if (!element) return false;
    if (block.count == 0) return add(element);
    // The -1 stands for the last index, so the whole array is searched.
    return insertAt(findInsertPosition(element, 0, -1), element);
}

int32 CmArray::findInsertPosition(const CmObject* element, int32 lo, int32 hi) const
{
    if (!element) return -1;
    const int32 count = block.count;
    if (count == 0) return 0;
    CmObject* const* slots = block.slots;
    // The two ends are tried first, so appending in order costs one comparison.
    if (hi <= 0 || hi >= count) hi = count - 1;
    if (hi == count - 1 && element->compare(slots[count - 1]) >= 0) return count;
    if (lo == 0 && element->compare(slots[0]) <= 0) return 0;
    lo = std::clamp(lo, 0, count - 1);

    int32 mid = lo;
    while (lo <= hi)
    {
        mid = (lo + hi) / 2;
        int32 order = element->compare(slots[mid]);
        if (order == 0) break;
        if (order > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // Steps past equals, and past a smaller element on which the search may have ended. In 2 4 4
    // 6, a 4 is met at index 1 and goes to 3. In 2 4 6 8, the search for 3 ends at index 0 and
    // moves on to 1.
    while (mid < count && element->compare(slots[mid]) >= 0)
        ++mid;
    return mid;
}

bool CmArray::addAllSorted(const CmContainer& sorted)
{
    const std::vector<CmObject*> incoming = elementsOf(sorted);
    const int32 added = static_cast<int32>(incoming.size());
    if (added == 0) return true;
    const int32 count = block.count;
    if (count + added > size) block.reallocate(size, count + added);

    // Where each incoming element goes among the elements held now; never before the
    // place of the one that precedes it.
    std::vector<int32> positions(incoming.size(), count);
    // If the first incoming element is not below the last held one, the preset positions stand and
    // everything is appended. Otherwise, if the last incoming one is not above the first held one,
    // everything goes in front. Only a real overlap needs a search for each element, and each
    // search starts at the position found before it.
    if (count > 0 && incoming.front()->compare(block.slots[count - 1]) < 0)
    {
        if (incoming.back()->compare(block.slots[0]) <= 0)
            std::fill(positions.begin(), positions.end(), 0);
        else
            for (int32 i = 0, lo = 0; i < added; ++i)
                lo = positions[i] = findInsertPosition(incoming[i], lo, -1);
    }

    // From the back, so that every held element moves once.
    CmObject** slots = block.slots;
    // With 1 5 9 held and 3 9 incoming, the positions are 1 and 3. The incoming 9 goes to slot 4,
    // the held 9 and 5 move to slots 3 and 2, and 3 goes to slot 1, giving 1 3 5 9 9. The 1 never
    // moves.
    int32 target = count + added - 1;
    int32 held = count - 1;
    for (int32 i = added - 1; i >= 0; --i)
    {
        while (held >= positions[i])
            slots[target--] = slots[held--];
        slots[target--] = incoming[i];
    }
    block.count = count + added;
    // Only the incoming elements gain a reference; the held ones merely changed slots.
    for (CmObject* element : incoming)
        retainElement(element);
    return true;
}

bool CmArray::appendAll(const CmContainer& other)
{
    // The room is made before the first add, so an array with a fixed capacity can take the
    // elements too.
    const int32 needed = block.count + other.getCount();
    if (needed > size) block.reallocate(size, needed);
    for (CmObject* element : elementsOf(other))
        add(element);
    return true;
}

bool CmArray::setCapacity(int32 capacity)
{
    return block.resize(size, capacity, elementReleaser());
}

// Looks up the iterator's current element by identity instead of asking the iterator for its
// place.
int32 CmArray::indexOfCurrent(const CmIterator* iterator) const
{
    if (!iterator || block.count == 0) return -1;
    return block.indexOfInstance(iterator->current());
}

bool CmArray::insertBeforeEqual(const CmObject* key, CmObject* element)
{
    int32 index = block.indexOfEqual(key);
    return index >= 0 && insertAt(index, element);
}

bool CmArray::swap(int32 i, int32 j)
{
    if (i < 0 || j < 0 || i >= block.count || j >= block.count) return false;
    std::swap(block.slots[i], block.slots[j]);
    return true;
}

// The position is not clamped, so it may leave the array, and skipping back by the same number
// returns to the old place.
CmObject* CmArrayIterator::skipForward(int32 steps)
{
    position += steps;
    return current();
}

CmObject* CmArrayIterator::skipBackward(int32 steps)
{
    position -= steps;
    return current();
}

namespace
{

// The stored form of doubling.
constexpr int32 kStoredDoubling = 10;
// Larger steps than this, and negative ones, are read as doubling: no array needs
// them, and a step near the int32 range would overflow the capacity.
constexpr int32 kLargestRestoredGrowth = 1 << 16;

} // namespace

bool CmArray::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    stream->writeInt32(block.growth < 0 ? kStoredDoubling : block.growth);
    return CmContainer::store(archive);
}

bool CmArray::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    int32 growth = 0;
    if (!stream || !stream->readInt32(growth)) return false;
    // Thus 10, -5 and 65537 all become -1, while 65536 stays a step and 0 stays fixed.
    if (growth == kStoredDoubling || growth < 0 || growth > kLargestRestoredGrowth) growth = -1;
    // A fixed array was full of what it stored: it grows while it reads them back.
    block.growth = growth == 0 ? -1 : growth;
    bool restored = CmContainer::restore(archive);
    block.growth = growth;
    // Cuts the slots that doubling added beyond the elements read, so that the fixed capacity
    // equals the count.
    if (growth == 0) setCapacity(getCount());
    return restored;
}

} // namespace Quelmarsh
