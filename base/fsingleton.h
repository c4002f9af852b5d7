#pragma once

#include <atomic>

namespace Quelmarsh::Singletons
{

// Process-wide objects created on first use under one recursive lock and released
// at exit in the order they were registered.

bool isSingletonShutdown();
void lockSingletons();
void unlockSingletons();
// The exit handler: sets the shutdown flag, then releases every registered singleton.
void releaseSingletons();

namespace Detail
{
using Releaser = void (*)(void** address);
void registerAddress(void** address, Releaser releaser);

template <class T>
void releaseAt(void** address)
{
    std::atomic_ref<T*> pointer(*reinterpret_cast<T**>(address));
    if (T* object = pointer.load())
    {
        object->release();
        pointer.store(nullptr);
    }
}
} // namespace Detail

// Records the address of the global that holds a singleton; ignored during shutdown.
// The caller holds the singleton lock.
template <class T>
void registerSingleton(T** address)
{
    Detail::registerAddress(reinterpret_cast<void**>(address), &Detail::releaseAt<T>);
}

// The lazy-creation pattern: answers the singleton, creating and registering it when
// asked to and the process is not shutting down; null otherwise.
template <class T, class Make>
T* lazySingleton(T*& holder, bool create, Make make)
{
    std::atomic_ref<T*> pointer(holder);
    if (T* existing = pointer.load(); existing || !create || isSingletonShutdown()) return existing;
    lockSingletons();
    T* result = pointer.load();
    if (!result && !isSingletonShutdown())
    {
        result = make();
        pointer.store(result);
        registerSingleton(&holder);
    }
    unlockSingletons();
    return result;
}

template <class T>
T* lazySingleton(T*& holder, bool create = true)
{
    return lazySingleton(holder, create, [] { return new T(); });
}

} // namespace Quelmarsh::Singletons
