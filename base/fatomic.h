/*
 * Applies atomic operations to ordinary variables by wrapping them in a std::atomic_ref for the
 * length of one call. Increment, decrement and fetch-add answer the value before the change,
 * whereas atomicAdd answers the value after it.
 */
#pragma once

#include "base/ftypes.h"

#include <atomic>

namespace Quelmarsh
{

// Sequentially consistent operations on plain 32-bit counters and pointers.
inline int32 atomicIncrement(int32& value)
{
    return std::atomic_ref<int32>(value).fetch_add(1);
}
inline int32 atomicDecrement(int32& value)
{
    return std::atomic_ref<int32>(value).fetch_sub(1);
}
inline int32 atomicFetchAdd(int32& value, int32 n)
{
    return std::atomic_ref<int32>(value).fetch_add(n);
}
inline int32 atomicAdd(int32& value, int32 n)
{
    return std::atomic_ref<int32>(value).fetch_add(n) + n;
}

inline bool atomicCompareAndSwap32(int32& value, int32 expected, int32 desired)
{
    // A failed exchange updates only the local copy of expected, so callers must reread the value.
    return std::atomic_ref<int32>(value).compare_exchange_strong(expected, desired);
}

template <class T>
bool atomicCompareAndSwapPointer(T*& pointer, T* expected, T* desired)
{
    return std::atomic_ref<T*>(pointer).compare_exchange_strong(expected, desired);
}

} // namespace Quelmarsh
