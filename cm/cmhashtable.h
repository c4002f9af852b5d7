#pragma once

#include "cm/cmcontainer.h"

namespace Quelmarsh
{

// A chained hash table: elements are placed by an installed hash function or their
// own hash and found by isEqual; duplicates are kept in arrival order in their
// bucket. The size field is the bucket count. remove takes an equal element.
class CmHashTable : public CmContainer
{
public:
    QM_DECLARE_CM_CLASS(CmHashTable, CmContainer)

    // Must answer an index in 0..bucketCount-1, alike for equal elements.
    using HashFunction = int32 (*)(const CmObject* element, int32 bucketCount);

    struct Node
    {
        Node* next;
        CmObject* element;
    };

    struct Bucket
    {
        void append(Node* node);
        // The first element e with e.isEqual(key).
        Node* findEqual(const CmObject* key) const;
        bool containsInstance(const CmObject* object) const;
        // Unlinks and frees the node holding the very element; false when absent.
        bool removeInstance(const CmObject* element);

        int32 count = 0;
        Node* first = nullptr;
        Node* last = nullptr;
    };

    explicit CmHashTable(int32 bucketCount = kDefaultBucketCount);
    CmHashTable(const CmHashTable& other);
    // One bucket per element of the other, autoGrow off.
    explicit CmHashTable(const CmContainer& other);
    ~CmHashTable() override;
    // Takes the other's hash function, bucket count and elements, not its autoGrow.
    CmHashTable& operator=(const CmHashTable& other);

    CmHashTable* clone() const override;
    int32 getCount() const override { return count; }
    bool isEmpty() const override { return count == 0; }
    bool add(CmObject* element) override;
    bool remove(CmObject* key) override;
    bool removeCurrent(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* findEqual(const CmObject* key) const override;
    bool containsEqual(const CmObject* key) const override { return findEqual(key) != nullptr; }
    bool containsInstance(const CmObject* object) const override;
    int32 countEqual(const CmObject* key) const override;
    CmIterator* newIterator() const override;

    // Grow by ten when an insertion finds twice as many elements as buckets.
    bool getAutoGrow() const { return autoGrow; }
    void setAutoGrow(bool grow) { autoGrow = grow; }
    // Set it while the table is empty: held elements are not moved.
    void setHashFunction(HashFunction function) { hashFunction = function; }
    // Moves every element into bucketCount new buckets (at least one), neither
    // retaining nor releasing; invalidates every iterator.
    void rehash(int32 bucketCount);

    const Bucket* getBuckets() const { return buckets; }

    static constexpr int32 kDefaultBucketCount = 10;

private:
    int32 bucketIndexOf(const CmObject* element) const;
    // Removes the node of the very element wherever it is.
    bool removeFromAnyBucket(CmObject* element);
    void freeNodes();

    bool autoGrow = false;
    int32 count = 0;
    Bucket* buckets = nullptr;
    HashFunction hashFunction = nullptr;
};

// Walks the buckets in index order and each chain from first to last.
class CmHashTableIterator : public CmIterator
{
public:
    explicit CmHashTableIterator(const CmHashTable& table);

    bool atEnd() const override { return node == nullptr; }
    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override { return node ? node->element : nullptr; }
    void first() override;
    void last() override;

private:
    const CmHashTable& table;
    int32 bucketIndex = 0;
    const CmHashTable::Node* node = nullptr;
};

} // namespace Quelmarsh
