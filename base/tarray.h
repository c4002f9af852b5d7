/*
 * Implements growable arrays behind the container interface, with an iterator over them. The base
 * class owns the storage and does the growing, shifting and bounds checks; a subclass decides
 * through insertIndex and indexOf where an element goes and how it is found, so the same add and
 * remove serve both appended and sorted arrays. Lookups that miss answer a reference to the
 * array's null element instead of failing. References to elements last only until the array grows,
 * since growing moves the elements to new storage.
 */
#pragma once

#include "base/tcontainer.h"

namespace Quelmarsh
{

template <class T>
class TArrayIterator;

// Growable array. Growth step: 10 by default, -1 doubles the capacity, any other
// value below 1 means the array cannot grow.
template <class T>
class TArrayBase : public TContainer<T>
{
public:
    explicit TArrayBase(int32 growthStep = 10) : step(growthStep) {}
    TArrayBase(const TArrayBase&) = delete;
    TArrayBase& operator=(const TArrayBase&) = delete;
    ~TArrayBase() override { delete[] storage; }

    int32 total() const override { return count; }
    bool isEmpty() const override { return count == 0; }
    int32 allocSize() const override { return capacity; }
    bool add(const T& element) override { return insertAt(insertIndex(element), element); }

    bool remove(const T& element) override
    {
        if (count == 0) return false;
        int32 position = indexOf(element);
        return position >= 0 && removeAt(position);
    }
    // Removes by value: the element that goes is the one indexOf finds, which among equal elements
    // may sit elsewhere than the iterator.
    bool remove(TIterator<T>& iterator) override { return remove(T(iterator.value())); }

    bool removeAt(int32 position) override
    {
        if (position < 0 || position >= count) return false;
        for (int32 i = position; i + 1 < count; ++i)
            storage[i] = storage[i + 1];
        // Resetting the vacated slot lets go of whatever the last element held; the capacity
        // stays.
        storage[count - 1] = nullValue;
        --count;
        return true;
    }

    // Keeps the storage for reuse and only resets the used slots.
    void removeAll() override
    {
        for (int32 i = 0; i < count; ++i)
            storage[i] = nullValue;
        count = 0;
    }

    // Out of range answers nullValue itself, so callers must not write through that reference: it
    // would change what later misses answer.
    T& at(int32 position) override
    {
        return position >= 0 && position < count ? storage[position] : nullValue;
    }
    const T& at(int32 position) const
    {
        return position >= 0 && position < count ? storage[position] : nullValue;
    }
    T& lookup(const T& key) override
    {
        int32 position = indexOf(key);
        return position >= 0 ? storage[position] : nullValue;
    }
    bool contains(const T& key) override { return indexOf(key) >= 0; }
    int32 occurrences(const T& key) override
    {
        int32 found = 0;
        for (int32 i = 0; i < count; ++i)
            if (storage[i] == key) ++found;
        return found;
    }
    TIterator<T>* newIterator() override { return new TArrayIterator<T>(*this); }

    // Must answer 0 to total(); insertAt rejects any other position.
    virtual int32 insertIndex(const T& element) const = 0;
    virtual int32 indexOf(const T& key) const = 0;

    bool insertAt(int32 position, const T& element)
    {
        if (position < 0 || position > count) return false;
        if (count == capacity && !growthPossible()) return false;
        // The element may be one of this array's own slots, which growing frees and
        // moving overwrites: it is copied first.
        T value(element);
        if (count == capacity) grow();
        // Walks down from the end so that each slot is copied before it is overwritten.
        for (int32 i = count; i > position; --i)
            storage[i] = storage[i - 1];
        storage[position] = value;
        ++count;
        return true;
    }

    int32 growthStep() const { return step; }
    void setGrowthStep(int32 growthStep) { step = growthStep; }

protected:
    T& nullElement() override { return nullValue; }

    T nullValue{};
    int32 capacity = 0;
    int32 step;
    int32 count = 0;
    T* storage = nullptr;

private:
    bool growthPossible() const { return step == -1 || step >= 1; }

    void grow()
    {
        // Starting empty, step 10 gives capacities 10, 20, 30 and step -1 gives 10, 20, 40.
        const int32 newCapacity = step == -1 ? (capacity < 1 ? 10 : capacity * 2) : capacity + step;
        T* grown = new T[newCapacity];
        for (int32 i = 0; i < count; ++i)
            grown[i] = storage[i];
        delete[] storage;
        storage = grown;
        capacity = newCapacity;
    }
};

// Appends at the end; linear search.
template <class T>
class TArray : public TArrayBase<T>
{
public:
    using TArrayBase<T>::TArrayBase;

    TContainer<T>* newInstance() const override { return new TArray<T>; }
    int32 insertIndex(const T&) const override { return this->count; }
    int32 indexOf(const T& key) const override
    {
        for (int32 i = 0; i < this->count; ++i)
            if (this->storage[i] == key) return i;
        return -1;
    }
};

// Keeps ascending order of T's less-than; an element goes after every equal one.
template <class T>
class TOrderedArray : public TArrayBase<T>
{
public:
    using TArrayBase<T>::TArrayBase;

    TContainer<T>* newInstance() const override { return new TOrderedArray<T>; }

    // Binary search for the first slot greater than the element. For 3 in {1, 3, 3, 5} low moves
    // from 0 to 2 to 3, and the answer is 3, after both equal elements.
    int32 insertIndex(const T& element) const override
    {
        const int32 n = this->count;
        const T* slots = this->storage;
        if (n == 0 || element < slots[0]) return 0;
        // Equal elements take this exit too, so input that arrives in order is appended without a
        // search.
        if (!(element < slots[n - 1])) return n;
        int32 low = 0;
        int32 high = n - 1;
        while (low < high)
        {
            int32 middle = (low + high) / 2;
            if (element < slots[middle])
                high = middle;
            else
                low = middle + 1;
        }
        while (low < n && !(element < slots[low]))
            ++low;
        return low;
    }

    // The halving needs == and less-than to agree, and the order to be intact: an element changed
    // in place through at can make others impossible to find.
    int32 indexOf(const T& key) const override
    {
        const int32 n = this->count;
        const T* slots = this->storage;
        if (n <= 3)
        {
            for (int32 i = 0; i < n; ++i)
                if (slots[i] == key) return i;
            return -1;
        }
        int32 low = 0;
        int32 high = n - 1;
        int32 found = -1;
        while (low <= high)
        {
            int32 middle = (low + high) / 2;
            if (slots[middle] == key)
            {
                found = middle;
                break;
            }
            if (key < slots[middle])
                high = middle - 1;
            else
                low = middle + 1;
        }
        if (found < 0) return -1;
        // The search may hit any one of several equal elements; stepping back answers the first.
        // For 3 in {1, 3, 3, 3, 5} it hits index 2 and answers 1.
        while (found > 0 && slots[found - 1] == key)
            --found;
        return found;
    }
};

// Walks by index and asks the array for its current total each time, so it notices when the array
// shrinks. It holds a reference, so the array must outlive it.
template <class T>
class TArrayIterator : public TIterator<T>
{
public:
    explicit TArrayIterator(TArrayBase<T>& array) : array(array) {}

    bool done() override { return index < 0 || index >= array.total(); }
    T& next() override
    {
        // Position -1 is out of range for every array, so this fetches the null element, whose
        // accessor is protected.
        if (done()) return array.at(-1);
        return array.at(index++);
    }
    T& previous() override
    {
        if (done()) return array.at(-1);
        // From index 0 this leaves -1, so done() holds until first or last is called.
        return array.at(index--);
    }
    T& value() override { return array.at(index); }
    void first() override { index = 0; }
    // An empty array gives -1, which done() reports as the end.
    void last() override { index = array.total() - 1; }

private:
    TArrayBase<T>& array;
    int32 index = 0;
};

} // namespace Quelmarsh
