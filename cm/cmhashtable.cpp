/*
 * Keeps elements in chains of heap nodes, one chain per bucket, and lets placeIn choose the bucket
 * for insertion, lookup and rehashing alike. findEqual, containsInstance and remove therefore read
 * a single chain, which works only while an element's hash and the installed function stay as they
 * were when it was placed. Removal by iterator or index searches bucket after bucket instead. The
 * table has its own count beside the one in each bucket, so code that links or unlinks a node must
 * keep both right.
 */
#include "cm/cmhashtable.h"

#include <algorithm>

namespace Quelmarsh
{

MetaClass CmHashTable::metaClassRecord("CmHashTable", &createCmObject<CmHashTable>, nullptr,
                                       &CmContainer::metaClassRecord);

namespace
{
constexpr int32 kGrowthFactor = 10;
constexpr int32 kLoadThatGrows = 2;

// bucketCount must be at least 1, which the callers see to, as the fold divides by it. An index of
// -1 with 10 buckets becomes 4294967295 % 10, bucket 5.
int32 placeIn(CmHashTable::HashFunction function, const CmObject* element, int32 bucketCount)
{
    int32 index = function ? function(element, bucketCount) : element->hash(static_cast<uint32>(bucketCount));
    // A hash that leaves the range would write outside the bucket array; fold it back.
    if (index < 0 || index >= bucketCount)
        index = static_cast<int32>(static_cast<uint32>(index) % bucketCount);
    return index;
}
} // namespace

void CmHashTable::Bucket::append(Node* node)
{
    node->next = nullptr;
    (last ? last->next : first) = node;
    last = node;
    ++count;
}

CmHashTable::Node* CmHashTable::Bucket::findEqual(const CmObject* key) const
{
    for (Node* node = first; node; node = node->next)
        if (node->element->isEqual(key)) return node;
    return nullptr;
}

bool CmHashTable::Bucket::containsInstance(const CmObject* object) const
{
    for (Node* node = first; node; node = node->next)
        if (node->element == object) return true;
    return false;
}

bool CmHashTable::Bucket::removeInstance(const CmObject* element)
{
    Node* before = nullptr;
    for (Node* node = first; node; before = node, node = node->next)
    {
        if (node->element != element) continue;
        (before ? before->next : first) = node->next;
        // last must step back with the removed tail, or the next append would write through a
        // freed node; for a sole node both ends become null.
        if (node == last) last = before;
        delete node;
        --count;
        return true;
    }
    return false;
}

CmHashTable::CmHashTable(int32 bucketCount)
{
    if (bucketCount > 0)
    {
        buckets = new Bucket[bucketCount];
        size = bucketCount;
    }
}

CmHashTable::CmHashTable(const CmHashTable& other) : CmHashTable(other.size)
{
    autoGrow = other.autoGrow;
    // Must be in place before copyFrom brings in the first element, since held elements are not
    // moved when the function changes.
    hashFunction = other.hashFunction;
    copyFrom(other);
}

CmHashTable::CmHashTable(const CmContainer& other) : CmHashTable(std::max(other.getCount(), 1))
{
    copyFrom(other);
}

CmHashTable::~CmHashTable()
{
    // Deleting the bucket array does not free the nodes, so the chains have to go first.
    removeAll();
    delete[] buckets;
}

CmHashTable& CmHashTable::operator=(const CmHashTable& other)
{
    if (&other == this) return *this;
    removeAll();
    delete[] buckets;
    buckets = other.size > 0 ? new Bucket[other.size] : nullptr;
    size = other.size;
    hashFunction = other.hashFunction;
    copyFrom(other);
    return *this;
}

CmHashTable* CmHashTable::clone() const
{
    return new CmHashTable(*this);
}

int32 CmHashTable::bucketIndexOf(const CmObject* element) const
{
    return placeIn(hashFunction, element, size);
}

bool CmHashTable::add(CmObject* element)
{
    if (!element) return false;
    // A table made without buckets gets one rather than failing.
    if (size < 1) rehash(1);
    // Integer division sets the threshold: with 10 buckets, 19 elements give 1 and stay, 20 give 2
    // and move to 100 buckets. This comes before bucketIndexOf, whose answer depends on the size.
    if (autoGrow && count / size >= kLoadThatGrows) rehash(size * kGrowthFactor);
    buckets[bucketIndexOf(element)].append(new Node{nullptr, element});
    ++count;
    retainElement(element);
    return true;
}

bool CmHashTable::remove(CmObject* key)
{
    if (!key || size < 1) return false;
    Bucket& bucket = buckets[bucketIndexOf(key)];
    Node* found = bucket.findEqual(key);
    if (!found) return false;
    // The key may be another object that is merely equal, so the held element is the one unlinked
    // and released.
    CmObject* element = found->element;
    bucket.removeInstance(element);
    --count;
    releaseElement(element);
    return true;
}

// Uses no hash, so it also finds an element whose hash has changed since it was added. An element
// held twice loses one node per call.
bool CmHashTable::removeFromAnyBucket(CmObject* element)
{
    if (!element) return false;
    for (int32 i = 0; i < size; ++i)
    {
        if (!buckets[i].removeInstance(element)) continue;
        --count;
        releaseElement(element);
        return true;
    }
    return false;
}

// Call first or last on the iterator before using it again, since the node it stands on may be
// gone.
bool CmHashTable::removeCurrent(CmIterator* iterator)
{
    return iterator && removeFromAnyBucket(iterator->current());
}

bool CmHashTable::removeAt(int32 index)
{
    return removeFromAnyBucket(at(index));
}

void CmHashTable::freeNodes()
{
    for (int32 i = 0; i < size; ++i)
    {
        Bucket& bucket = buckets[i];
        for (Node* node = bucket.first; node;)
        {
            Node* next = node->next;
            releaseElement(node->element);
            delete node;
            node = next;
        }
        bucket = Bucket{};
    }
}

void CmHashTable::removeAll()
{
    freeNodes();
    count = 0;
}

CmObject* CmHashTable::findEqual(const CmObject* key) const
{
    if (!key || size < 1) return nullptr;
    Node* found = buckets[bucketIndexOf(key)].findEqual(key);
    return found ? found->element : nullptr;
}

// Looks by address, and only in the bucket the object hashes to now.
bool CmHashTable::containsInstance(const CmObject* object) const
{
    return object && size >= 1 && buckets[bucketIndexOf(object)].containsInstance(object);
}

int32 CmHashTable::countEqual(const CmObject* key) const
{
    int32 equal = 0;
    if (!key) return equal;
    for (int32 i = 0; i < size; ++i)
        for (Node* node = buckets[i].first; node; node = node->next)
            if (node->element->isEqual(key)) ++equal;
    return equal;
}

CmIterator* CmHashTable::newIterator() const
{
    return new CmHashTableIterator(*this);
}

// Relinks the existing nodes without allocating new ones. Each chain is walked from first to last,
// so equal elements, which share a bucket, keep their arrival order.
void CmHashTable::rehash(int32 bucketCount)
{
    bucketCount = std::max(bucketCount, 1);
    auto* rehashed = new Bucket[bucketCount];
    int32 moved = 0;
    for (int32 i = 0; i < size; ++i)
        for (Node* node = buckets[i].first; node;)
        {
            // append clears node->next, so the rest of the old chain must be remembered first.
            Node* next = node->next;
            rehashed[placeIn(hashFunction, node->element, bucketCount)].append(node);
            ++moved;
            node = next;
        }
    delete[] buckets;
    buckets = rehashed;
    size = bucketCount;
    count = moved;
}

CmHashTableIterator::CmHashTableIterator(const CmHashTable& table) : table(table)
{
    first();
}

CmObject* CmHashTableIterator::next()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    node = node->next;
    const CmHashTable::Bucket* buckets = table.getBuckets();
    while (!node && ++bucketIndex < table.getSize())
        node = buckets[bucketIndex].first;
    return element;
}

// Chains have no back links, so the predecessor is found by walking the bucket from its first
// node; if there is none, the last node of the nearest filled lower bucket is next. Once at the
// end the iterator stays there until first or last is called.
CmObject* CmHashTableIterator::previous()
{
    if (!node) return nullptr;
    CmObject* element = node->element;
    const CmHashTable::Bucket* buckets = table.getBuckets();
    const CmHashTable::Node* before = nullptr;
    for (const CmHashTable::Node* walk = buckets[bucketIndex].first; walk != node; walk = walk->next)
        before = walk;
    node = before;
    while (!node && --bucketIndex >= 0)
        node = buckets[bucketIndex].last;
    return element;
}

void CmHashTableIterator::first()
{
    node = nullptr;
    const CmHashTable::Bucket* buckets = table.getBuckets();
    for (bucketIndex = 0; bucketIndex < table.getSize() && !node; ++bucketIndex)
        node = buckets[bucketIndex].first;
    // The loop steps once more after a hit: a node found in bucket 3 leaves the index at 4, which
    // is taken back to 3.
    if (node) --bucketIndex;
}

void CmHashTableIterator::last()
{
    node = nullptr;
    const CmHashTable::Bucket* buckets = table.getBuckets();
    for (bucketIndex = table.getSize() - 1; bucketIndex >= 0 && !node; --bucketIndex)
        node = buckets[bucketIndex].last;
    if (node) ++bucketIndex;
}

} // namespace Quelmarsh
