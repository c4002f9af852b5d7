#pragma once

#include "base/ftypes.h"
#include "core/stringview.h"
#include "core/typeinfo.h"

#include <concepts>
#include <utility>

namespace Quelmarsh::Core
{

// The value operations of a C++ type, in the form a registration takes them.
template <class T>
struct ValueOperations
{
    static void* create() { return new T(); }
    static void destroy(void* value) { delete static_cast<T*>(value); }
    static void copy(const void* source, void* destination)
    {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
    static void move(void* source, void* destination)
    {
        *static_cast<T*>(destination) = std::move(*static_cast<T*>(source));
    }
    static bool equals(const void* a, const void* b) requires std::equality_comparable<T>
    {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }
    static bool less(const void* a, const void* b) requires std::totally_ordered<T>
    {
        return *static_cast<const T*>(a) < *static_cast<const T*>(b);
    }
    static void* self(void* value) { return value; }
};

// A registration of T with create, destroy, copy and move; equals and less are left
// to the caller.
template <class T>
TypeRegistration registrationOf(StringView name)
{
    TypeRegistration registration;
    registration.name = name;
    registration.size = sizeof(T);
    registration.selfAccessor = &ValueOperations<T>::self;
    registration.create = &ValueOperations<T>::create;
    registration.destroy = &ValueOperations<T>::destroy;
    registration.copy = &ValueOperations<T>::copy;
    registration.move = &ValueOperations<T>::move;
    return registration;
}

} // namespace Quelmarsh::Core
