#pragma once

#include "base/fstring.h"
#include "base/thashtable.h"

namespace Quelmarsh
{

// How a dictionary key hashes and compares. Text keys hash h = h * 64 + unit over
// their UTF-16 units, modulo the bucket count, and compare as exact text.
template <class K>
struct THashKey;

template <>
struct THashKey<String>
{
    static uint32 hash(const String& key, uint32 bucketCount)
    {
        if (key.isEmpty()) return 0;
        if (key.isWideString()) return ConstString::hashString16(unitsOf(key), bucketCount);
        String wide(key);
        wide.toWideString();
        return ConstString::hashString16(unitsOf(wide), bucketCount);
    }
    static bool equal(const String& a, const String& b)
    {
        if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
        return a.compare(b, ConstString::kCaseSensitive) == 0;
    }

private:
    static const char16* unitsOf(const String& wide) { return static_cast<const char16*>(wide.rawBuffer()); }
};

// One key with its value; an association that stands for "absent" has a null value.
template <class K, class V>
struct TAssociation
{
    K key{};
    V value{};

    // Associations are found by key alone.
    bool operator==(const TAssociation& other) const { return THashKey<K>::equal(key, other.key); }
};

// A dictionary from keys to values (pointers, typically) over a chained hash table
// with a fixed bucket count. Each key is held once; adding a key that is there
// already changes nothing. Walking visits the buckets in ascending order, each in the
// order its keys were added. Values are not owned. Not locked.
template <class K, class V>
class THashDictionary
{
public:
    using Association = TAssociation<K, V>;
    using Iterator = THashTableIterator<Association>;

    explicit THashDictionary(int32 bucketCount) : table(bucketCount, &hashOf) {}

    bool contains(const K& key) { return table.contains(Association{key, V{}}); }

    // False when the key is there already.
    bool add(const K& key, const V& value)
    {
        if (contains(key)) return false;
        return table.add(Association{key, value});
    }

    // The association of the key; one with a null value (and empty key) when absent.
    Association& lookup(const K& key) { return table.lookup(Association{key, V{}}); }

    // The value of the key, or null.
    V valueOf(const K& key) { return lookup(key).value; }

    bool remove(const K& key) { return table.remove(Association{key, V{}}); }
    void removeAll() { table.removeAll(); }

    int32 count() const { return table.total(); }
    bool isEmpty() const { return table.isEmpty(); }

    // Walks the associations bucket by bucket; the caller deletes it. Removing the
    // association just answered by next is safe; removing others is not.
    Iterator* newIterator() { return new Iterator(table); }

private:
    static uint32 hashOf(const Association& association, uint32 bucketCount)
    {
        return THashKey<K>::hash(association.key, bucketCount);
    }

    THashTable<Association> table;
};

} // namespace Quelmarsh
