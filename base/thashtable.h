/*
 * Keeps elements in singly linked chains, one per bucket: a caller-supplied hash function picks
 * the chain and operator== decides within it. Adding, removing by value and finding touch one
 * bucket, while access by position skips whole buckets using their counts. A failed read answers a
 * reference to the table's own null element instead of reporting an error. The iterator works
 * directly on the table's nodes, so the table must outlive it.
 */
#pragma once

#include "base/tcontainer.h"

#include <utility>

namespace Quelmarsh
{

template <class T>
class THashTableIterator;

// Chained hash table with a fixed number of buckets: it never rehashes. New elements
// go to the end of their bucket, so within a bucket the older element comes first.
// Iteration runs through the buckets in ascending order, each from first to last.
template <class T>
class THashTable : public TContainer<T>
{
public:
    // Answers the bucket of a key, below the bucket count.
    using HashFunction = uint32 (*)(const T& key, uint32 bucketCount);

    // Without a hash function the table stores nothing.
    THashTable(int32 bucketCount, HashFunction hash, const T& nullValue = T())
        : nullValue(nullValue), bucketCount(bucketCount > 0 ? bucketCount : 1), hash(hash),
          buckets(new Bucket[this->bucketCount])
    {
    }
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;
    ~THashTable() override
    {
        // The nodes are reachable only through the buckets, so they go before the array does.
        removeAll();
        delete[] buckets;
    }

    // The copy is empty and shares only the hash function: it has 10 buckets whatever the size of
    // this table, and T() as its null element.
    TContainer<T>* newInstance() const override { return new THashTable(10, hash); }
    int32 total() const override { return entries; }
    bool isEmpty() const override { return entries == 0; }
    int32 allocSize() const override { return bucketCount; }

    // Appends without looking for an equal element, so duplicates are kept; a caller that wants
    // unique keys checks contains first.
    bool add(const T& element) override
    {
        if (!hash) return false;
        Bucket& bucket = bucketOf(element);
        Node* node = new Node{nullptr, element};
        if (bucket.last)
            bucket.last->next = node;
        else
            bucket.first = node;
        bucket.last = node;
        ++bucket.count;
        ++entries;
        return true;
    }

    // Removes only the first match, which among equal elements is the oldest; later duplicates
    // stay.
    bool remove(const T& element) override
    {
        if (!hash) return false;
        Bucket& bucket = bucketOf(element);
        for (Node *node = bucket.first, *before = nullptr; node; before = node, node = node->next)
            if (node->element == element)
            {
                unlink(bucket, node, before);
                return true;
            }
        return false;
    }

    // Works by equality, not by node: with duplicates, the oldest equal element goes, even if the
    // iterator stands on a later one. The search uses a copy, so it holds no reference into the
    // node that unlink deletes.
    bool remove(TIterator<T>& iterator) override { return remove(T(iterator.value())); }

    // Positions count in iteration order. With bucket counts 2, 0, 3, position 3 becomes 1 after
    // the first bucket, skips the empty one and removes the second node of the third.
    bool removeAt(int32 position) override
    {
        if (position < 0) return false;
        for (int32 index = 0; index < bucketCount; ++index)
        {
            Bucket& bucket = buckets[index];
            if (position >= bucket.count)
            {
                position -= bucket.count;
                continue;
            }
            // The node before is tracked on the way because the chain has no back links and unlink
            // needs it; it stays null for the first node.
            Node* before = nullptr;
            Node* node = bucket.first;
            for (; position > 0; --position)
                before = std::exchange(node, node->next);
            unlink(bucket, node, before);
            return true;
        }
        return false;
    }

    void removeAll() override
    {
        for (int32 index = 0; index < bucketCount; ++index)
        {
            Bucket& bucket = buckets[index];
            while (Node* node = bucket.first)
            {
                bucket.first = node->next;
                delete node;
            }
            // Resets count and last too; a stale last would make the next add write into a deleted
            // node.
            bucket = Bucket();
        }
        entries = 0;
    }

    // Finds positions in the same way as removeAt. Out of range it answers the shared null
    // element, which callers must not change, since later misses answer the same object.
    T& at(int32 position) override
    {
        if (position < 0 || position >= entries) return nullValue;
        for (int32 index = 0; index < bucketCount; ++index)
        {
            const Bucket& bucket = buckets[index];
            if (position >= bucket.count)
            {
                position -= bucket.count;
                continue;
            }
            Node* node = bucket.first;
            for (; position > 0; --position)
                node = node->next;
            return node->element;
        }
        return nullValue;
    }

    T& lookup(const T& key) override
    {
        if (Node* node = find(key)) return node->element;
        return nullValue;
    }

    bool contains(const T& key) override { return find(key) != nullptr; }

    // Scans the whole table instead of hashing the key, so the cost grows with all buckets and
    // elements.
    int32 occurrences(const T& key) override
    {
        int32 count = 0;
        for (int32 index = 0; index < bucketCount; ++index)
            for (Node* node = buckets[index].first; node; node = node->next)
                if (node->element == key) ++count;
        return count;
    }

    TIterator<T>* newIterator() override { return new THashTableIterator<T>(*this); }

protected:
    T& nullElement() override { return nullValue; }

private:
    friend class THashTableIterator<T>;

    struct Node
    {
        Node* next;
        T element;
    };

    struct Bucket
    {
        int32 count = 0;
        Node* first = nullptr;
        Node* last = nullptr;
    };

    // Callers check hash for null first. The hash result indexes the array directly, so the
    // function must keep it below the bucket count.
    Bucket& bucketOf(const T& key) { return buckets[hash(key, static_cast<uint32>(bucketCount))]; }

    Node* find(const T& key)
    {
        if (!hash) return nullptr;
        for (Node* node = bucketOf(key).first; node; node = node->next)
            if (node->element == key) return node;
        return nullptr;
    }

    // The node before must be the direct predecessor in the same bucket, or null for the first
    // node. Removing a sole node leaves first and last both null, the state in which add starts a
    // new chain.
    void unlink(Bucket& bucket, Node* node, Node* before)
    {
        (before ? before->next : bucket.first) = node->next;
        if (bucket.last == node) bucket.last = before;
        --bucket.count;
        --entries;
        delete node;
    }

    T nullValue;
    int32 bucketCount;
    HashFunction hash;
    int32 entries = 0;
    // Declared after bucketCount because the constructor sizes the array from that member, and
    // members are initialized in declaration order.
    Bucket* buckets;
};

// Walks a hash table in its iteration order. Outside the elements (before the first
// or behind the last) it has no current node and answers the null element.
template <class T>
class THashTableIterator : public TIterator<T>
{
public:
    explicit THashTableIterator(THashTable<T>& table) : table(table) { first(); }

    bool done() override { return current == nullptr; }

    // Steps on before answering, so the element handed out may be removed while the walk goes on.
    // Removing the element that comes next would leave current pointing at a deleted node.
    T& next() override
    {
        if (!current) return table.nullValue;
        T& element = current->element;
        current = current->next;
        if (!current) current = firstFrom(bucketIndex + 1);
        return element;
    }

    T& previous() override
    {
        // Once the walk has run off either end, neither next nor previous brings it back; only
        // first or last does.
        if (!current) return table.nullValue;
        T& element = current->element;
        current = before(current);
        if (!current) current = lastFrom(bucketIndex - 1);
        return element;
    }

    T& value() override { return current ? current->element : table.nullValue; }
    void first() override { current = firstFrom(0); }
    void last() override { current = lastFrom(table.bucketCount - 1); }

private:
    using Node = typename THashTable<T>::Node;

    // The first node of the first non-empty bucket from index on; else nowhere.
    Node* firstFrom(int32 index)
    {
        for (bucketIndex = index; bucketIndex < table.bucketCount; ++bucketIndex)
            if (Node* node = table.buckets[bucketIndex].first) return node;
        return nullptr;
    }

    // The last node of the nearest non-empty bucket from index down; else nowhere.
    Node* lastFrom(int32 index)
    {
        for (bucketIndex = index; bucketIndex >= 0; --bucketIndex)
            if (Node* node = table.buckets[bucketIndex].last) return node;
        return nullptr;
    }

    // Walks the chain from its start, so each step back costs time in proportion to the position
    // in the bucket. The node must be in the bucket that bucketIndex names, or the loop runs off
    // the chain.
    Node* before(Node* node)
    {
        Node* walk = table.buckets[bucketIndex].first;
        if (walk == node) return nullptr;
        while (walk->next != node)
            walk = walk->next;
        return walk;
    }

    THashTable<T>& table;
    // Names the bucket that holds current; after running off the end it equals the bucket count,
    // after running off the front it is -1.
    int32 bucketIndex = 0;
    Node* current = nullptr;
};

} // namespace Quelmarsh
