#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "core/singleton.h"
#include "core/string.h"
#include "core/structures/growablevector.h"
#include "ipc/reflection/ianyaggregate.h"
#include "ipc/reflection/ireflectedtype.h"
#include "ipc/reflection/typerepository.h"

#include <functional>
#include <vector>

// Child collections: the members of a record class that hold child objects, described
// for its reflected type so that trees can be walked and built by type alone. Every
// object here has the root type Root, which offers `Root::parentPolicy()` (the policy
// through which every attach and detach is reported) and `reflectedTypeId()`.
namespace Quelmarsh::RTK::Aggregates
{

template <class Root>
using Visitor = std::function<bool(Root* child)>;
template <class Root>
using ConstVisitor = std::function<bool(const Root* child)>;

// One child collection of an owner type. Owners are passed as Root and must be objects
// of the type that declared the collection (or of a type derived from it). Children of
// another type than the element type are refused (false), and so are indexes past the
// ends: `insert` takes indexes up to the count, `removeAt` below it.
template <class Root>
class IAggregate : public IAnyAggregate
{
public:
    // Every collection here is unnamed.
    virtual const Core::String& name() const = 0;
    // -1 for an unbounded list.
    virtual int32 capacity() const = 0;
    // One id shared by every collection over Root.
    TypeId familyId() const { return typeIdOf<IAggregate>(); }
    virtual TypeId elementType() const = 0;

    virtual uint32 count(const Root& owner) const = 0;
    virtual bool append(Root& owner, Root* child) const = 0;
    virtual bool insert(Root& owner, uint32 index, Root* child) const = 0;
    // Takes the child out, detaches it and hands it over (or lets it go without `out`).
    virtual bool removeAt(Root& owner, uint32 index, IPtr<Root>* out) const = 0;
    // Lets every child go without detaching it.
    virtual void clear(Root& owner) const = 0;
    virtual void reserve(Root& owner, uint32 count) const = 0;
    // Visits the children in order until the visitor answers false; true when all were visited.
    virtual bool forEach(Root& owner, const Visitor<Root>& visitor) const = 0;
    virtual bool forEachConst(const Root& owner, const ConstVisitor<Root>& visitor) const = 0;
};

template <class Root>
using AggregateList = std::vector<IAggregate<Root>*>;

// Holds a new child in a single-child member: the child held so far is let go without
// being detached (its parent and document entry stay), then the new one is attached.
template <class Root, class T>
void holdChild(Root& owner, IPtr<T>& member, T* child)
{
    member = child;
    if (child) Root::parentPolicy().onAdd(&owner, child);
}

// The collection over a list member of Owner: a vector of T pointers, each holding one
// reference.
template <class Owner, class T, class Root>
class ListAggregate final : public IAggregate<Root>
{
public:
    using Entries = Structures::vector<T*>;

    explicit ListAggregate(Entries Owner::*member) : member(member) {}

    const Core::String& name() const override { return noName; }
    int32 capacity() const override { return -1; }
    TypeId elementType() const override { return typeIdOf<T>(); }

    uint32 count(const Root& owner) const override { return uint32(entries(owner).count()); }

    // Stores first, then attaches.
    bool append(Root& owner, Root* child) const override
    {
        T* element = asElement(child);
        if (!element || !entries(owner).pushBack(element)) return false;
        element->addRef();
        Root::parentPolicy().onAdd(&owner, element);
        return true;
    }

    // Attaches first, then stores before the index.
    bool insert(Root& owner, uint32 index, Root* child) const override
    {
        T* element = asElement(child);
        if (!element || index > count(owner)) return false;
        Root::parentPolicy().onAdd(&owner, element);
        if (!entries(owner).insert(index, element))
        {
            Root::parentPolicy().onRemove(&owner, element);
            return false;
        }
        element->addRef();
        return true;
    }

    bool removeAt(Root& owner, uint32 index, IPtr<Root>* out) const override
    {
        Entries& list = entries(owner);
        if (index >= list.count()) return false;
        IPtr<T> taken = owned(list[index]);
        list.eraseAt(index);
        Root::parentPolicy().onRemove(&owner, taken.get());
        if (out) *out = taken.get();
        return true;
    }

    void clear(Root& owner) const override
    {
        Entries& list = entries(owner);
        while (!list.isEmpty())
        {
            T* last = list.back();
            list.popBack();
            if (last) last->release();
        }
    }

    void reserve(Root& owner, uint32 count) const override { entries(owner).reserve(count); }

    bool forEach(Root& owner, const Visitor<Root>& visitor) const override
    {
        for (T* element : entries(owner))
            if (!visitor(element)) return false;
        return true;
    }

    bool forEachConst(const Root& owner, const ConstVisitor<Root>& visitor) const override
    {
        for (const T* element : entries(owner))
            if (!visitor(element)) return false;
        return true;
    }

private:
    Entries& entries(Root& owner) const { return static_cast<Owner&>(owner).*member; }
    const Entries& entries(const Root& owner) const { return static_cast<const Owner&>(owner).*member; }
    static T* asElement(Root* child) { return dynamic_cast<T*>(child); }

    Entries Owner::*member;
    inline static const Core::String noName;
};

// The collection over one single-child member of Owner.
template <class Owner, class T, class Root>
class SingleAggregate final : public IAggregate<Root>
{
public:
    explicit SingleAggregate(IPtr<T> Owner::*member) : member(member) {}

    const Core::String& name() const override { return noName; }
    int32 capacity() const override { return 1; }
    TypeId elementType() const override { return typeIdOf<T>(); }

    uint32 count(const Root& owner) const override { return held(owner) ? 1 : 0; }

    bool append(Root& owner, Root* child) const override
    {
        T* element = dynamic_cast<T*>(child);
        if (!element) return false;
        holdChild(owner, held(owner), element);
        return true;
    }

    // The index plays no part: there is one place.
    bool insert(Root& owner, uint32, Root* child) const override { return append(owner, child); }

    // The index plays no part either; false when no child is held.
    bool removeAt(Root& owner, uint32, IPtr<Root>* out) const override
    {
        IPtr<T> taken = std::move(held(owner));
        if (!taken) return false;
        Root::parentPolicy().onRemove(&owner, taken.get());
        if (out) *out = taken.get();
        return true;
    }

    void clear(Root& owner) const override { held(owner) = nullptr; }
    void reserve(Root&, uint32) const override {}

    bool forEach(Root& owner, const Visitor<Root>& visitor) const override
    {
        T* child = held(owner).get();
        return !child || visitor(child);
    }

    bool forEachConst(const Root& owner, const ConstVisitor<Root>& visitor) const override
    {
        const T* child = held(owner).get();
        return !child || visitor(child);
    }

private:
    IPtr<T>& held(Root& owner) const { return static_cast<Owner&>(owner).*member; }
    const IPtr<T>& held(const Root& owner) const { return static_cast<const Owner&>(owner).*member; }

    IPtr<T> Owner::*member;
    inline static const Core::String noName;
};

// Hands out the child collections of a reflected type, those of its bases included, in
// the type's flattened order. Keeps nothing: the reflected type holds the list.
template <class Root>
class Provider
{
public:
    static Provider& instance() { return Core::Singleton<Provider>::instance(); }

    AggregateList<Root> aggregates(const IReflectedType& type) const
    {
        AggregateList<Root> list;
        for (uint32 i = 0; i < type.aggregateCount(); ++i)
            if (auto* aggregate = dynamic_cast<IAggregate<Root>*>(type.aggregateAt(i)))
                list.push_back(aggregate);
        return list;
    }
};

} // namespace Quelmarsh::RTK::Aggregates
