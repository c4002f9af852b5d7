#pragma once

#include <new>
#include <utility>

namespace Quelmarsh
{

// An object that lives as long as the code that holds it: made in place, in static
// storage, and never destroyed. Threads and exit handlers may still use it while the
// process ends, and, since it takes nothing from the heap, a module that holds one
// leaves nothing behind when it is unloaded. What the object itself allocates is its
// own affair: a process-wide object kept this way should allocate nothing at rest.
//
//     static Immortal<Registry> registry;
//     return *registry;
template <class T>
class Immortal
{
public:
    template <class... Args>
    explicit Immortal(Args&&... args)
    {
        ::new (static_cast<void*>(storage)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() { return *get(); }
    T* operator->() { return get(); }
    T* get() { return std::launder(reinterpret_cast<T*>(storage)); }

private:
    alignas(T) unsigned char storage[sizeof(T)];
};

} // namespace Quelmarsh
