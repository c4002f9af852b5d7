#pragma once

#include "core/structures/growablevector.h"

#include <functional>
#include <utility>

namespace Quelmarsh::DTOIPC::Registry
{

// One shared reference to one shared object, empty when made. Holding adds one to the
// object's count, letting go subtracts one. Copies share; equality is identity; order is
// address order with the empty holder first.
template <class T>
class Node
{
public:
    Node() = default;
    Node(const Node& other) : held(other.held)
    {
        if (held) held->addRef();
    }
    Node(Node&& other) noexcept : held(std::exchange(other.held, nullptr)) {}
    Node& operator=(const Node& other)
    {
        share(other.held);
        return *this;
    }
    Node& operator=(Node&& other) noexcept
    {
        if (this != &other) replace(std::exchange(other.held, nullptr));
        return *this;
    }
    ~Node() { clear(); }

    T* get() const { return held; }
    explicit operator bool() const { return held != nullptr; }
    // Where the holder keeps its object: what the child-object view hands out.
    T* const* slot() const { return &held; }

    // Takes over the caller's reference.
    void adopt(T* object) { replace(object); }
    // Holds the object with one more reference.
    void share(T* object)
    {
        if (object == held) return;
        if (object) object->addRef();
        replace(object);
    }
    // Hands the reference to the caller and leaves the holder empty.
    T* take() { return std::exchange(held, nullptr); }
    void clear() { replace(nullptr); }

    bool operator==(const Node& other) const { return held == other.held; }
    bool operator<(const Node& other) const { return std::less<T*>()(held, other.held); }

private:
    // The new reference is taken before the old one goes, so an object held twice survives.
    void replace(T* object)
    {
        T* old = std::exchange(held, object);
        if (old) old->release();
    }

    T* held = nullptr;
};

// Shared references to shared objects, in order. Elements are let go of last first.
template <class T>
class EntryList
{
public:
    EntryList() = default;
    EntryList(const EntryList& other) { *this = other; }
    EntryList(EntryList&& other) noexcept : items(std::move(other.items)) {}
    // The target's old elements go after the new ones are shared.
    EntryList& operator=(const EntryList& other)
    {
        if (this == &other) return *this;
        Structures::vector<T*> shared;
        shared.reserve(other.count());
        for (T* item : other.items)
            if (shared.pushBack(item)) item->addRef();
        std::swap(items, shared);
        releaseAll(shared);
        return *this;
    }
    EntryList& operator=(EntryList&& other) noexcept
    {
        if (this == &other) return *this;
        Structures::vector<T*> old = std::move(items);
        items = std::move(other.items);
        releaseAll(old);
        return *this;
    }
    ~EntryList() { releaseAll(items); }

    std::size_t count() const { return items.count(); }
    T* at(std::size_t index) const { return items[index]; }
    T* const* slot(std::size_t index) const { return &items[index]; }

    // Takes over the caller's reference; a failed growth lets go of it.
    void adopt(T* object)
    {
        if (!items.pushBack(object)) object->release();
    }
    // Places the object before the element at the index (at the end for the count) with
    // one more reference; false for an index past the end.
    bool insert(std::size_t index, T* object)
    {
        if (index > count() || !items.insert(index, object)) return false;
        object->addRef();
        return true;
    }
    // Takes out the element at the index and hands over its reference; null past the end.
    T* take(std::size_t index)
    {
        if (index >= count()) return nullptr;
        T* taken = items[index];
        items.eraseAt(index);
        return taken;
    }
    void clear() { releaseAll(items); }
    bool reserve(std::size_t elements) { return items.reserve(elements); }

    bool operator==(const EntryList& other) const { return items.equals(other.items); }
    // Only lists of one count are ordered: by the identity of the first differing pair.
    bool operator<(const EntryList& other) const
    {
        if (count() != other.count()) return false;
        for (std::size_t i = 0; i < count(); ++i)
            if (items[i] != other.items[i]) return std::less<T*>()(items[i], other.items[i]);
        return false;
    }

private:
    static void releaseAll(Structures::vector<T*>& list)
    {
        while (!list.isEmpty())
        {
            T* last = list.back();
            list.popBack();
            last->release();
        }
    }

    Structures::vector<T*> items;
};

} // namespace Quelmarsh::DTOIPC::Registry
