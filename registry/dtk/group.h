#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "core/structures/growablevector.h"
#include "ipc/reflection/reflector.h"
#include "registry/dtk/aggregates.h"

#include <memory>

namespace Quelmarsh::DTK
{

// An ordered list of records of type T. Records are matched by T's own equality (an
// absent record matches the first absent entry), by id, or by place; searches that
// find nothing answer false, (false, 0) or null. Indexes past the ends are refused:
// `insert` takes indexes up to the count, `takeAt` below it.
template <class T>
class IGroup
{
public:
    using Entries = Structures::vector<T*>;

    struct Found
    {
        bool found = false;
        uint32 index = 0;
    };

    virtual ~IGroup() = default;

    // Each answers the address of the stored entry (null when refused).
    virtual T* const* add(T* item) = 0;
    virtual T* const* insert(uint32 index, T* item) = 0;
    virtual IPtr<T> takeAt(uint32 index) = 0;
    virtual Found remove(T* item) = 0;
    virtual IPtr<T> takeById(uint64 id) = 0;
    virtual bool replace(T* oldItem, T* newItem) = 0;
    virtual void clear() = 0;
    virtual const Entries& items() const = 0;
    virtual uint32 count() const = 0;
    // Null for an empty group.
    virtual T* const* begin() const = 0;
    virtual T* const* end() const = 0;
};

// A group that is itself an object of the tree (reflected "dtk::group", based on the
// root type) with one list collection over its entries. Every entry holds a reference;
// every record taken in is attached through the root's parent policy, every record let
// go is detached, except that the group's destruction lets its entries go, last first,
// without detaching them.
template <class T, class Root>
class Group : public Root, public IGroup<T>
{
public:
    using typename IGroup<T>::Entries;
    using typename IGroup<T>::Found;

    ~Group() override { releaseAll(); }

    RTK::TypeId reflectedTypeId() const override { return registerType(); }
    static RTK::TypeId registerType() { return RTK::registerReflectedClass<Group, Reflector>(); }

    // Stores, then attaches.
    T* const* add(T* item) override
    {
        if (!entries.pushBack(item)) return nullptr;
        if (item) item->addRef();
        Root::parentPolicy().onAdd(this, item);
        return &entries.back();
    }

    // Places the item before the index (appends at the count), then attaches.
    T* const* insert(uint32 index, T* item) override
    {
        if (index > count()) return nullptr;
        T* const* stored = entries.insert(index, item);
        if (!stored) return nullptr;
        if (item) item->addRef();
        Root::parentPolicy().onAdd(this, item);
        return &entries[index];
    }

    IPtr<T> takeAt(uint32 index) override
    {
        if (index >= count()) return {};
        IPtr<T> taken = owned(entries[index]);
        entries.eraseAt(index);
        Root::parentPolicy().onRemove(this, taken.get());
        return taken;
    }

    // Lets the first equal entry go and then detaches the item passed in, which may be a
    // record equal to the stored one rather than the stored one itself.
    Found remove(T* item) override
    {
        const Found found = find(item);
        if (!found.found) return found;
        const IPtr<T> keep(item); // the stored entry may be the caller's only reference
        IPtr<T> stored = owned(entries[found.index]);
        entries.eraseAt(found.index);
        stored = nullptr;
        Root::parentPolicy().onRemove(this, item);
        return found;
    }

    IPtr<T> takeById(uint64 id) override
    {
        for (uint32 i = 0; i < count(); ++i)
            if (entries[i] && entries[i]->id == id) return takeAt(i);
        return {};
    }

    // Stores the new item in place of the first entry equal to the old one, then detaches
    // the old item passed in and attaches the new one.
    bool replace(T* oldItem, T* newItem) override
    {
        const Found found = find(oldItem);
        if (!found.found) return false;
        const IPtr<T> keep(oldItem);
        T*& entry = entries[found.index];
        if (entry != newItem)
        {
            if (newItem) newItem->addRef();
            if (entry) entry->release();
            entry = newItem;
        }
        Root::parentPolicy().onRemove(this, oldItem);
        Root::parentPolicy().onAdd(this, newItem);
        return true;
    }

    // Detaches every entry, first to last, then lets them go, last to first.
    void clear() override
    {
        for (T* item : entries)
            Root::parentPolicy().onRemove(this, item);
        releaseAll();
    }

    const Entries& items() const override { return entries; }
    uint32 count() const override { return uint32(entries.count()); }
    T* const* begin() const override { return entries.isEmpty() ? nullptr : entries.begin(); }
    T* const* end() const override { return entries.isEmpty() ? nullptr : entries.end(); }

private:
    struct Reflector final : RTK::DefaultReflectorImpl<Group>
    {
        void describe() override
        {
            this->reflected().setName("dtk::group");
            Root::registerType();
            RTK::declareBase<Group, Root>(this->reflected());
            this->reflected().addAggregate(
                std::make_unique<RTK::Aggregates::ListAggregate<Group, T, Root>>(&Group::entries));
        }
    };

    Found find(const T* item) const
    {
        for (uint32 i = 0; i < count(); ++i)
        {
            const T* entry = entries[i];
            if (entry == item || (entry && item && *entry == *item)) return {true, i};
        }
        return {};
    }

    void releaseAll()
    {
        while (!entries.isEmpty())
        {
            T* last = entries.back();
            entries.popBack();
            if (last) last->release();
        }
    }

    Entries entries;
};

} // namespace Quelmarsh::DTK
