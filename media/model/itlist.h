#pragma once

#include "base/funknown.h"
#include "base/fvariant.h"

namespace Quelmarsh::QmMedia
{

// The id of the list interface over one element interface; each element's header
// (or the list adapter's, for elements declared outside the model) names its own.
template <class T>
struct ListInterfaceId;

// A read-only list of interface pointers: the count and the element at an index (no
// reference added; the index must be below size).
template <class T>
class ITConstList : public FUnknown
{
public:
    virtual int32 size() = 0;
    virtual T* at(int32 index) = 0;

protected:
    ~ITConstList() = default;
};

// The list through which the server, the media service and the serializers hand
// lists of interface pointers to each other. Each element holds one reference.
template <class T>
class ITList : public ITConstList<T>
{
public:
    static constexpr FUID iid = ListInterfaceId<T>::value;

    // The first element equal to the item (by the element kind's own equality), or -1.
    virtual int32 indexOf(T* item) = 0;
    // Appends the item, null too, taking one reference.
    virtual void addItem(T* item) = 0;
    // Removes the first equal element, releasing it; the others keep their order.
    virtual bool removeItem(T* item) = 0;
    virtual void removeAll() = 0;

protected:
    ~ITList() = default;
};

// Values are held in place, not as pointers: at answers the stored value.
template <>
class ITConstList<FVariant> : public FUnknown
{
public:
    virtual int32 size() = 0;
    virtual FVariant* at(int32 index) = 0;

protected:
    ~ITConstList() = default;
};

template <>
struct ListInterfaceId<FVariant>
{
    static constexpr FUID value{0x0EC6FD87, 0xC8DBF04F, 0x827B56FB, 0xF3695E38};
};

template <>
class ITList<FVariant> : public ITConstList<FVariant>
{
public:
    static constexpr FUID iid = ListInterfaceId<FVariant>::value;

    // The first value that compares equal as an attribute value, or -1.
    virtual int32 indexOf(const FVariant& value) = 0;
    // Appends a copy (an owned text or object is duplicated); answers the stored copy.
    virtual FVariant* add(const FVariant& value) = 0;
    virtual bool remove(const FVariant& value) = 0;
    // Frees every value.
    virtual void clear() = 0;

protected:
    ~ITList() = default;
};

} // namespace Quelmarsh::QmMedia
