/*
 * Helpers for container tests: an object with a chosen key and tag, functions that make such
 * objects, and readers that turn a container into a vector. The makers return owning pointers,
 * while elementsOf returns bare ones, which stay valid only as long as something else keeps the
 * elements alive.
 */
#pragma once

#include "base/iptr.h"
#include "cm/cmcontainer.h"

#include <memory>
#include <vector>

namespace Quelmarsh::CmTest
{

// A value ordered and hashed by its key; equality also checks the tag, so that two
// values can compare 0 without being equal.
class Value : public CmObject
{
public:
    QM_DECLARE_CLASS(Value, CmObject)

    explicit Value(int32 key, int32 tag = 0) : key(key), tag(tag) {}

    bool isEqual(const CmObject* other) const override
    {
        auto* value = dynamic_cast<const Value*>(other);
        return value && value->key == key && value->tag == tag;
    }
    // Objects of another class fall back to the base order.
    int32 compare(const CmObject* other) const override
    {
        auto* value = dynamic_cast<const Value*>(other);
        if (!value) return CmObject::compare(other);
        return key < value->key ? -1 : key > value->key ? 1 : 0;
    }
    // Taking the key as unsigned keeps negative keys in range: -1 with 7 buckets gives 4294967295
    // % 7 = 3. bucketCount must not be 0.
    int32 hash(uint32 bucketCount) const override
    {
        return static_cast<int32>(static_cast<uint32>(key) % bucketCount);
    }
    Value* clone() const override { return new Value(key, tag); }

    // Constant, since a key changed inside a sorted or hashed container would leave the element in
    // the wrong place.
    const int32 key;
    const int32 tag;
};

inline IPtr<Value> makeValue(int32 key, int32 tag = 0)
{
    return owned(new Value(key, tag));
}

inline std::vector<IPtr<Value>> makeValues(int32 count)
{
    std::vector<IPtr<Value>> values;
    for (int32 i = 0; i < count; ++i)
        values.push_back(makeValue(i));
    return values;
}

// The elements in iterator order.
inline std::vector<CmObject*> elementsOf(const CmContainer& container)
{
    std::vector<CmObject*> elements;
    std::unique_ptr<CmIterator> iterator(container.newIterator());
    while (!iterator->atEnd())
        elements.push_back(iterator->next());
    return elements;
}

// The keys of Value elements in iterator order.
inline std::vector<int32> keysOf(const CmContainer& container)
{
    std::vector<int32> keys;
    for (CmObject* element : elementsOf(container))
        keys.push_back(static_cast<Value*>(element)->key);
    return keys;
}

// Turns a lambda into a CmElementPredicate; the callable is moved in and lives as long as the
// predicate.
template <class Function>
class Predicate : public CmElementPredicate
{
public:
    explicit Predicate(Function function) : function(std::move(function)) {}
    bool operator()(CmObject* element) override { return function(element); }

private:
    Function function;
};

} // namespace Quelmarsh::CmTest
