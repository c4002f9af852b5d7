#pragma once

#include "base/funknownimpl.h"
#include "media/model/itlist.h"
#include "media/model/variantvalues.h"

#include <vector>

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{

// How a list finds an element again: by identity, unless the element kind says
// otherwise below.
template <class T>
struct ListItemEquality
{
    static bool equal(T* a, T* b) { return a == b; }
};

// Paths are equal when their full texts compare equal without case, as paths sort.
template <>
struct ListItemEquality<IPath>
{
    static bool equal(IPath* a, IPath* b) { return comparePaths(a, b) == 0; }
};

template <>
struct ListInterfaceId<IPath>
{
    static constexpr FUID value{0xABAEF9CD, 0x60A24606, 0xBF036B0D, 0x022C2E2D};
};

// Common base of every list adapter, so that code may tell them apart from other lists.
class ListAdapterBase
{
};

// The reference-counted list of interface pointers behind ITList: a growable array
// holding one reference to each non-null element, released last to first when the
// list is emptied or destroyed. No lock: one thread uses the array at a time.
template <class T>
class ListAdapter : public FUnknownImpl::ImplementsImpl<ITList<T>>, public ListAdapterBase
{
public:
    ListAdapter() = default;

    int32 size() override { return static_cast<int32>(items.size()); }
    T* at(int32 index) override { return items[static_cast<size_t>(index)]; }

    int32 indexOf(T* item) override
    {
        Hold hold(item);
        for (size_t i = 0; i < items.size(); ++i)
            if (ListItemEquality<T>::equal(items[i], item)) return static_cast<int32>(i);
        return -1;
    }

    void addItem(T* item) override
    {
        if (item) item->addRef();
        items.push_back(item);
    }

    bool removeItem(T* item) override
    {
        const int32 index = indexOf(item);
        if (index < 0) return false;
        T* found = items[static_cast<size_t>(index)];
        items.erase(items.begin() + index);
        if (found) found->release();
        return true;
    }

    void removeAll() override
    {
        while (!items.empty())
        {
            T* last = items.back();
            items.pop_back();
            if (last) last->release();
        }
    }

    ITList<T>* asList() { return this; }

protected:
    ~ListAdapter() override { removeAll(); }

private:
    // Keeps the argument alive while the list compares it.
    struct Hold
    {
        explicit Hold(T* item) : item(item)
        {
            if (item) item->addRef();
        }
        ~Hold()
        {
            if (item) item->release();
        }
        T* item;
    };

    std::vector<T*> items;
};

} // namespace Quelmarsh::QmMedia
